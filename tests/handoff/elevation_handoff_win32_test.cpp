// The named block under Windows: created only fresh and for the current user, never reused
// when someone else made it first, opened only when this user made it, and taken over once.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/protected_password.h"
#include "sfx/elevation_handoff_win32.h"
#include "sfx/environment.h"
#include "sfx/settings.h"

namespace tobrix {
namespace {

// A block of the hand-off's name made the way another program could make it: any owner,
// open to everyone (null DACL), filled with fill.
UniqueKernelHandle ForeignBlock(const wchar_t* ownerSid, std::uint8_t fill, UniqueMappedView& view) {
  PSID owner = nullptr;
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  if (ownerSid != nullptr && ConvertStringSidToSidW(ownerSid, &owner)) SetSecurityDescriptorOwner(&descriptor, owner, FALSE);
  SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  UniqueKernelHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, kHandoffSize,
                                                L"tobrixsfxmappingfile.tmp"));
  if (owner != nullptr) LocalFree(owner);
  if (mapping) {
    view.Reset(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, kHandoffSize));
    if (view) std::memset(view.get(), fill, kHandoffSize);
  }
  return mapping;
}

TEST(HandoffMapping, CreatedFreshOpenedOnce) {
  HandoffMapping made = HandoffMapping::Create();
  ASSERT_TRUE(made);
  EXPECT_FALSE(HandoffMapping::Create()) << "a block that exists is never taken for a new one";
  made.Bytes()[5] = 0x42;
  HandoffMapping opened = HandoffMapping::Open();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened.Bytes()[5], 0x42);
  EXPECT_EQ(made.Acknowledgement(), 0);
  opened.SetAcknowledgement();
  EXPECT_EQ(made.Acknowledgement(), 1);
}

TEST(HandoffMapping, GoneWithItsLastHandle) {
  { HandoffMapping made = HandoffMapping::Create(); }
  EXPECT_FALSE(HandoffMapping::Open());
}

TEST(HandoffMapping, AccessListAdmitsTheUserOnly) {
  HandoffMapping made = HandoffMapping::Create();
  ASSERT_TRUE(made);
  UniqueKernelHandle mapping(OpenFileMappingW(READ_CONTROL, FALSE, L"tobrixsfxmappingfile.tmp"));
  ASSERT_TRUE(mapping);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetSecurityInfo(mapping.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr) << "a null access list would admit everyone";
  EXPECT_EQ(dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  alignas(8) unsigned char user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
  DWORD n = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &n));
  CloseHandle(token);
  EXPECT_TRUE(EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid));
  LocalFree(descriptor);
}

TEST(HandoffMapping, SomeoneElsesBlock) {
  // Made first by another program: the launching copy writes nothing into it.
  UniqueMappedView squatterView;
  UniqueKernelHandle squatter = ForeignBlock(nullptr, 0x00, squatterView);
  ASSERT_TRUE(squatterView);
  EXPECT_FALSE(HandoffMapping::Create());
  // Owned by this user (as the squatter's default owner is), it can be opened ...
  EXPECT_TRUE(HandoffMapping::Open());
  squatterView.Reset();
  squatter.Reset();
  // ... but one owned by another account is not taken by the elevated copy.
  UniqueMappedView otherView;
  UniqueKernelHandle other = ForeignBlock(L"S-1-5-32-545", 0x00, otherView);
  ASSERT_TRUE(otherView);
  EXPECT_FALSE(HandoffMapping::Open());
}

TEST(HandoffTakeOver, FromTheBlock) {
  HandoffMapping made = HandoffMapping::Create();
  ASSERT_TRUE(made);
  ProtectedPassword password;
  password.Set(u"s3cret");
  PackElevationHandoff(u"\"Z:\\dl\\setup.exe\" -s1 -ps3cret \"-dC:\\Program Files\\App\"",
                       HandoffFolders{u"C:\\S", u"C:\\P", u"C:\\D"}, password, made.Bytes(), nullptr);

  SfxOptions options;
  MemoryEnvironment environment;
  EXPECT_TRUE(TakeOverLaunchingCopy(options, environment, nullptr));
  EXPECT_EQ(made.Acknowledgement(), 1);
  EXPECT_EQ(environment.Get(u"sfxcmd"), u"\"Z:\\dl\\setup.exe\" -s1 \"-dC:\\Program Files\\App\"");
  EXPECT_EQ(environment.Get(u"sfxpar"), u"-s1 \"-dC:\\Program Files\\App\"");
  EXPECT_EQ(options.userStartupFolder, u"C:\\S");
  EXPECT_EQ(options.userProgramsFolder, u"C:\\P");
  EXPECT_EQ(options.userDesktopFolder, u"C:\\D");
  char16_t plain[ProtectedPassword::kUnits];
  options.processPassword.Get(plain);
  EXPECT_EQ(std::u16string(plain), u"s3cret");
  const std::uint8_t* field = made.Bytes().data() + kHandoffPasswordOffset;
  for (std::size_t i = 0; i < kHandoffPasswordBytes; ++i) ASSERT_EQ(field[i], 0) << "password byte " << i << " left";

  // Taken once: a second copy finds it acknowledged and runs without it.
  SfxOptions second;
  MemoryEnvironment secondEnvironment;
  EXPECT_FALSE(TakeOverLaunchingCopy(second, secondEnvironment, nullptr));
  EXPECT_EQ(secondEnvironment.Get(u"sfxcmd"), std::nullopt);
  EXPECT_TRUE(second.userDesktopFolder.empty());
}

TEST(HandoffTakeOver, NoBlock) {
  SfxOptions options;
  MemoryEnvironment environment;
  EXPECT_FALSE(TakeOverLaunchingCopy(options, environment, nullptr));
  EXPECT_EQ(environment.Get(u"sfxcmd"), std::nullopt);
  EXPECT_EQ(environment.Get(u"sfxpar"), std::nullopt);
  EXPECT_FALSE(options.processPassword.IsSet());
}

}  // namespace
}  // namespace tobrix
