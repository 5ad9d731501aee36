// Encrypted documents: what inspect sees, that prepare gives pdf-lib a plain
// file, and that finish protects the completed copy exactly as the source was
// (qpdf --show-encryption gives the same lines for both).
#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/document.h"
#include "support.h"

namespace {

using velloria::pdf::Failure;
using velloria::pdf::PasswordKind;
namespace vp = velloria::pdf;
using namespace pdf_test;

constexpr int kPages = 3;

// Each entry is one way of encrypting the same three-page sample, paired with what inspect must
// report when the `password` field is typed. The fields are filled by position in kCases, so a new
// field needs a value in every entry.
struct ProtectionCase {
  const char* name;
  // The first two arguments are qpdf's user and owner passwords, then the key length. An empty
  // user password means the file opens without typing anything, so needs_password is true only
  // where the first argument is non-empty.
  std::vector<std::string> encrypt;  // qpdf's --encrypt arguments before "--"
  std::string password;              // what the user types ("" for none)
  // The finish test also tries this password, so the copy must answer it as the source does. It is
  // empty in aes256_restricted_opened_by_owner, where the empty try already covers the user side.
  std::string other_password;        // the other one of user and owner, when known
  bool needs_password;
  // Which password the typed one matched. With no user password, an empty typed password counts as
  // the user's, and typing the owner's reports owner.
  PasswordKind opened_with;
  const char* method;
  int key_bits;
  // The security handler revision inspect must report; in this table it is 2 for 40-bit RC4, 3 for
  // 128-bit RC4, 4 for AES-128 and 6 for AES-256.
  int R;
  // True only for the restricted cases opened with the user password.
  // aes256_restricted_opened_by_owner carries the same --modify=none but expects false, because
  // the owner is not told.
  bool changes_forbidden;
};

// Lets gtest print a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const ProtectionCase& c, std::ostream* os) { *os << c.name; }

const ProtectionCase kCases[] = {
    {"rc4_40_no_user_password",
     {"", "own", "40"},
     "",
     "own",
     false,
     PasswordKind::user,
     "RC4",
     40,
     2,
     false},
    {"rc4_128_user_password",
     {"user", "own", "128", "--use-aes=n"},
     "user",
     "own",
     true,
     PasswordKind::user,
     "RC4",
     128,
     3,
     false},
    {"rc4_128_opened_by_owner",
     {"user", "own", "128", "--use-aes=n"},
     "own",
     "user",
     true,
     PasswordKind::owner,
     "RC4",
     128,
     3,
     false},
    {"rc4_128_restricted",
     {"", "own", "128", "--use-aes=n", "--modify=none"},
     "",
     "own",
     false,
     PasswordKind::user,
     "RC4",
     128,
     3,
     true},
    {"aes128_no_user_password",
     {"", "own", "128", "--use-aes=y"},
     "",
     "own",
     false,
     PasswordKind::user,
     "AES-128",
     128,
     4,
     false},
    {"aes128_user_password",
     {"user", "own", "128", "--use-aes=y"},
     "user",
     "own",
     true,
     PasswordKind::user,
     "AES-128",
     128,
     4,
     false},
    {"aes256_no_user_password",
     {"", "own", "256"},
     "",
     "own",
     false,
     PasswordKind::user,
     "AES-256",
     256,
     6,
     false},
    {"aes256_user_password",
     {"user", "own", "256"},
     "user",
     "own",
     true,
     PasswordKind::user,
     "AES-256",
     256,
     6,
     false},
    {"aes256_opened_by_owner",
     {"user", "own", "256"},
     "own",
     "user",
     true,
     PasswordKind::owner,
     "AES-256",
     256,
     6,
     false},
    // Only an owner password, and the author forbids changes: the user is not
    // stopped, but told; the owner is not told.
    {"aes256_restricted",
     {"", "own", "256", "--modify=none", "--extract=n", "--print=none"},
     "",
     "own",
     false,
     PasswordKind::user,
     "AES-256",
     256,
     6,
     true},
    {"aes256_restricted_opened_by_owner",
     {"", "own", "256", "--modify=none"},
     "own",
     "",
     false,
     PasswordKind::owner,
     "AES-256",
     256,
     6,
     false},
    // Typed passwords are UTF-8; older schemes store them in PDFDocEncoding.
    {"aes256_non_ascii_password",
     {"pässwörd €", "own", "256"},
     "pässwörd €",
     "own",
     true,
     PasswordKind::user,
     "AES-256",
     256,
     6,
     false},
    {"rc4_128_non_ascii_password",
     {"pässwörd", "own", "128", "--use-aes=n"},
     "pässwörd",
     "own",
     true,
     PasswordKind::user,
     "RC4",
     128,
     3,
     false},
};

class Protection : public ::testing::TestWithParam<ProtectionCase> {
 protected:
  // Builds a fresh encrypted source for each test from the case's qpdf arguments.
  // --allow-weak-crypto lets qpdf write the RC4 cases, and the trailing "--" ends the --encrypt
  // option list.
  std::string encrypted() {
    std::vector<std::string> args{"--allow-weak-crypto", "--encrypt"};
    args.insert(args.end(), GetParam().encrypt.begin(), GetParam().encrypt.end());
    args.push_back("--");
    return qpdf_transform(dir_, sample_pdf(kPages), args);
  }
  TempDir dir_;
};

TEST_P(Protection, InspectSeesTheProtection) {
  const auto& c = GetParam();
  const std::string source = encrypted();
  auto result = vp::inspect(source, c.password);
  // The streamed text is only evaluated when the assertion fails, so std::get on the Error side
  // runs only when the result really holds an Error.
  ASSERT_TRUE(std::holds_alternative<vp::Inspection>(result)) << std::get<vp::Error>(result).text;
  const auto& seen = std::get<vp::Inspection>(result);
  EXPECT_TRUE(seen.encrypted);
  EXPECT_TRUE(seen.password_accepted);
  EXPECT_EQ(seen.needs_password, c.needs_password);
  EXPECT_EQ(seen.opened_with, c.opened_with);
  // ASSERT rather than EXPECT, because the lines below dereference encryption.
  ASSERT_TRUE(seen.encryption);
  EXPECT_EQ(seen.encryption->method, c.method);
  EXPECT_EQ(seen.encryption->key_bits, c.key_bits);
  EXPECT_EQ(seen.encryption->R, c.R);
  EXPECT_EQ(seen.changes_forbidden, c.changes_forbidden);
  // False for every case here because none of them passes --force-V4; the level-4 RC4 test below
  // covers the true case.
  EXPECT_FALSE(seen.encryption->copy_becomes_aes);
  EXPECT_EQ(seen.pages, kPages);
  EXPECT_FALSE(seen.signed_);
  EXPECT_FALSE(seen.repaired);
}

TEST_P(Protection, PreparedCopyIsPlain) {
  const auto& c = GetParam();
  const std::string source = encrypted();
  auto result = vp::prepare(source, c.password);
  ASSERT_TRUE(std::holds_alternative<vp::Prepared>(result)) << std::get<vp::Error>(result).text;
  const auto& prepared = std::get<vp::Prepared>(result);
  EXPECT_EQ(prepared.pages, kPages);
  const std::string file = dir_.write("prepared.pdf", prepared.bytes);
  // qpdf prints the single line "File is not encrypted" for a plain file, so any other output
  // means prepare left protection on.
  EXPECT_EQ(show_encryption(file, ""), std::vector<std::string>{"File is not encrypted"});
  EXPECT_EQ(qpdf_check(file, ""), 0);
  // pdf-lib loads it: the whole save below goes through pdf-lib.
}

// The whole save: prepare, pdf-lib draws and saves, finish protects.
TEST_P(Protection, FinishedCopyIsProtectedExactlyAsTheSource) {
  if (!node_available()) GTEST_SKIP() << "no node to run pdf-lib";
  const auto& c = GetParam();
  const std::string source = encrypted();
  auto prepared = vp::prepare(source, c.password);
  ASSERT_TRUE(std::holds_alternative<vp::Prepared>(prepared));
  // pdf_lib_roundtrip draws on the plain prepared bytes and saves them. When loading fails, pages
  // will not match, and error says why.
  const auto completed = pdf_lib_roundtrip(dir_, std::get<vp::Prepared>(prepared).bytes);
  ASSERT_EQ(completed.pages, kPages) << completed.error;

  // finish gets the pdf-lib output, the original encrypted source and the typed password, and must
  // re-protect the output the way the source was protected.
  auto finished = vp::finish(completed.saved, source, c.password);
  ASSERT_TRUE(std::holds_alternative<std::string>(finished)) << std::get<vp::Error>(finished).text;
  const std::string source_file = dir_.write("source.pdf", source);
  const std::string copy_file = dir_.write("copy.pdf", std::get<std::string>(finished));

  // Every password opens the copy as it opens the source, with the same
  // rights; no password opens it only where none opened the source.
  for (const std::string& password : {c.password, c.other_password, std::string()}) {
    SCOPED_TRACE("password '" + password + "'");
    // When c.password is empty it is tried twice with the empty string; that repeat is harmless. A
    // password that opens neither file gives equal refusal lines on both sides.
    EXPECT_EQ(show_encryption(copy_file, password), show_encryption(source_file, password));
  }
  EXPECT_EQ(qpdf_check(copy_file, c.password), 0);
  // The completed copy is the one pdf-lib drew on, not the source.
  EXPECT_EQ(run({"qpdf", "--password=" + c.password, "--qdf", "--object-streams=disable", copy_file,
                 dir_.path("copy-qdf.pdf")})
                .exit_code,
            0);
  // --qdf with object streams disabled leaves content uncompressed, so the text pdf-lib drew can
  // be found as plain bytes, proving the copy is pdf-lib's output and not the source.
  EXPECT_NE(dir_.read("copy-qdf.pdf").find("(filled in)"), std::string::npos);
}

// Case names become the test name suffixes, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Cases, Protection, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class ProtectionFailures : public ::testing::Test {
 protected:
  std::string needs_password() {
    // AES-256 with a non-empty user password, so opening always needs "Sesame-42"; no
    // --allow-weak-crypto is needed for this scheme.
    return qpdf_transform(dir_, sample_pdf(1), {"--encrypt", "Sesame-42", "own", "256", "--"});
  }
  TempDir dir_;
};

TEST_F(ProtectionFailures, MissingOrWrongPasswordIsAnInspectionResult) {
  const std::string source = needs_password();
  // Empty, wrong in letter case, and one character short: each must be refused, which shows the
  // password is matched exactly and in full.
  for (const char* password : {"", "sesame-42", "Sesame-4"}) {
    SCOPED_TRACE(password);
    auto result = vp::inspect(source, password);
    ASSERT_TRUE(std::holds_alternative<vp::Inspection>(result));
    const auto& seen = std::get<vp::Inspection>(result);
    EXPECT_TRUE(seen.encrypted);
    EXPECT_TRUE(seen.needs_password);
    EXPECT_FALSE(seen.password_accepted);
    // No encryption details are exposed without an accepted password.
    EXPECT_FALSE(seen.encryption);
  }
}

TEST_F(ProtectionFailures, PrepareAndFinishRefuseAWrongPasswordWithoutRepeatingIt) {
  const std::string source = needs_password();
  const std::string completed = sample_pdf(1);
  struct Attempt {
    std::string password;
    Failure kind;
  };
  for (const Attempt& attempt :
       {Attempt{"", Failure::needs_password}, Attempt{"Open-Sesame-43", Failure::wrong_password},
        Attempt{std::string("Sesame-42\0x", 11), Failure::wrong_password}}) {
    SCOPED_TRACE(attempt.password);
    auto prepared = vp::prepare(source, attempt.password);
    auto finished = vp::finish(completed, source, attempt.password);
    // get_if yields null when the call succeeded, which the ASSERT_NE below turns into a failure.
    for (const vp::Error* error :
         {std::get_if<vp::Error>(&prepared), std::get_if<vp::Error>(&finished)}) {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->kind, attempt.kind) << error->text;
      // Neither the typed password nor the right one, both containing "Sesame", may appear in the
      // error text.
      EXPECT_EQ(error->text.find("Sesame"), std::string::npos) << error->text;
    }
  }
}

TEST_F(ProtectionFailures, UnencryptedSourceGivesTheCompletedBytesUnchanged) {
  // The appended comment would be lost or moved by any rewrite, so equality shows finish passes
  // unencrypted-source output through byte for byte.
  const std::string completed = sample_pdf(2) + "% drawn on\n";
  auto result = vp::finish(completed, sample_pdf(2), "");
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result), completed);
}

// qpdf writes the level-4 RC4 scheme back as AES-128: inspect says so before
// the save, and nothing but the cipher changes.
TEST_F(ProtectionFailures, Level4Rc4BecomesAes128WithEverythingElseKept) {
  const std::string source = qpdf_transform(dir_, sample_pdf(1),
                                            {"--allow-weak-crypto", "--encrypt", "user", "own",
                                             "128", "--use-aes=n", "--force-V4", "--"});
  auto seen = vp::inspect(source, "user");
  ASSERT_TRUE(std::holds_alternative<vp::Inspection>(seen));
  ASSERT_TRUE(std::get<vp::Inspection>(seen).encryption);
  EXPECT_TRUE(std::get<vp::Inspection>(seen).encryption->copy_becomes_aes);

  auto finished = vp::finish(sample_pdf(1), source, "user");
  ASSERT_TRUE(std::holds_alternative<std::string>(finished)) << std::get<vp::Error>(finished).text;
  // Both files are shown with the owner password, so every permission line is printed for
  // comparison.
  const auto source_lines = show_encryption(dir_.write("source.pdf", source), "own");
  const auto copy_lines =
      show_encryption(dir_.write("copy.pdf", std::get<std::string>(finished)), "own");
  // Lines are compared by index, so both listings must have the same count.
  ASSERT_EQ(source_lines.size(), copy_lines.size());
  for (std::size_t i = 0; i < source_lines.size(); ++i) {
    // Only the encryption method lines may differ, and the copy's must name AESv2.
    if (source_lines[i].find("encryption method") != std::string::npos) {
      EXPECT_NE(copy_lines[i].find("AESv2"), std::string::npos) << copy_lines[i];
    } else {
      EXPECT_EQ(copy_lines[i], source_lines[i]);
    }
  }
}

}  // namespace
