// The page's commands: arguments, tokens, answers.
#include "pdf/commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>

#include "files/content.h"
#include "pdf/document_store.h"
#include "support.h"

namespace {

namespace vp = velloria::pdf;
using namespace pdf_test;

using Command = shell::Reply (*)(const vp::DocumentStore&, std::string_view, std::string_view,
                                 std::string_view);

// Pairs a command's name with its function, so table-driven tests can run all four token commands
// and build the expected error text from the name.
struct Named {
  std::string_view name;
  Command run;
};
const Named kCommands[] = {{vp::kInspect, vp::run_inspect},
                           {vp::kFieldNames, vp::run_field_names},
                           {vp::kPrepare, vp::run_prepare},
                           {vp::kFinish, vp::run_finish}};

// Requires the reply to be a failure and returns its body, which is parsed as a JSON string.
std::string error_text(const shell::Reply& reply) {
  EXPECT_FALSE(reply.ok);
  return nlohmann::json::parse(reply.body).get<std::string>();
}

class Commands : public ::testing::Test {
 protected:
  // Encrypts a two-page sample with qpdf, using user password "Sesame-42", owner password "own"
  // and a 256-bit key, and holds it for window "main"; "--" ends qpdf's encryption options.
  void SetUp() override {
    token_ = store_.hold(
        "main",
        {"/docs/a.pdf",
         qpdf_transform(dir_, sample_pdf(2), {"--encrypt", "Sesame-42", "own", "256", "--"}), ""});
  }
  // Argument object for the fixture's document with the given password.
  std::string args(const std::string& password) const {
    return nlohmann::json{{"token", token_}, {"password", password}}.dump();
  }
  TempDir dir_;
  vp::DocumentStore store_;
  std::string token_;
};

TEST_F(Commands, BadArgumentsNameTheArgumentAndTheCommand) {
  struct Case {
    std::string args;
    // Each reason is split at its first colon: the text before it is the backquoted argument name,
    // placed after "invalid args", and the rest follows the command name. For "{}" the expected
    // text is "invalid args `token` for command `<name>`: missing required key token".
    std::string reason;  // after "invalid args `…` for command `…`: "
  };
  // Input that is not an object, or is not valid JSON, is reported against `token`, the first
  // argument. The truncated input is 32 bytes long, so "at byte 32" is its end.
  const Case cases[] = {
      {"{}", "`token`: missing required key token"},
      {"[1]", "`token`: expected an argument object, found array"},
      {R"({"token": 5})", "`token`: invalid type: integer `5`, expected a string"},
      {R"({"token": "abc", "password": null})",
       "`password`: invalid type: null, expected a string"},
      {R"({"token": "abc", "password": "a\u0000b"})", "`password`: cannot contain a NUL character"},
      {R"({"token": "abc", "password": "x")",
       "`token`: malformed argument object: unexpected end, expected ',' or '}' at byte 32"},
      {"", "`token`: malformed argument object: unexpected end, expected a value at byte 0"},
  };
  for (const Named& command : kCommands) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command.name) + " " + c.args);
      EXPECT_EQ(error_text(command.run(store_, "main", c.args, "x")),
                "invalid args " + c.reason.substr(0, c.reason.find(':')) + " for command `" +
                    std::string(command.name) + "`:" + c.reason.substr(c.reason.find(':') + 1));
    }
  }
}

TEST_F(Commands, OnlyTokensHeldForTheCallingWindowNameADocument) {
  // A token of the right shape (32 hex digits) that was never issued fails in the same way as a
  // real token used from window "other", so tokens are looked up per window. Once released, a
  // token fails even from its own window.
  const std::string unknown = nlohmann::json{{"token", "0123456789abcdef0123456789abcdef"}}.dump();
  for (const Named& command : kCommands) {
    SCOPED_TRACE(command.name);
    EXPECT_EQ(error_text(command.run(store_, "main", unknown, "%PDF-1.7")),
              "this document is no longer open");
    EXPECT_EQ(error_text(command.run(store_, "other", args("Sesame-42"), "%PDF-1.7")),
              "this document is no longer open");
  }
  EXPECT_TRUE(store_.release("main", token_));
  EXPECT_EQ(error_text(vp::run_inspect(store_, "main", args("Sesame-42"), "")),
            "this document is no longer open");
}

TEST_F(Commands, TokensAreLongRandomAndDistinct) {
  // release_window must drop every token held for the window, including the fixture's token_.
  const std::string second = store_.hold("main", {"/docs/b.pdf", "b", ""});
  EXPECT_EQ(token_.size(), 32u);
  EXPECT_EQ(token_.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(token_, second);
  store_.release_window("main");
  EXPECT_EQ(store_.find("main", second), nullptr);
  EXPECT_EQ(store_.find("main", token_), nullptr);
}

TEST_F(Commands, InspectAnswersInJson) {
  // Without a password, inspect reports that one is needed and gives no encryption details. With
  // the owner password "own" it reports owner access, the page count, AES-256 with a 256-bit key
  // and the permissions.
  auto locked = vp::run_inspect(store_, "main", nlohmann::json{{"token", token_}}.dump(), "");
  ASSERT_TRUE(locked.ok) << locked.body;
  EXPECT_EQ(locked.content_type, "application/json");
  const auto before = nlohmann::json::parse(locked.body);
  EXPECT_EQ(before["needsPassword"], true);
  EXPECT_EQ(before["passwordAccepted"], false);
  EXPECT_TRUE(before["encryption"].is_null());

  const auto after = nlohmann::json::parse(vp::run_inspect(store_, "main", args("own"), "").body);
  EXPECT_EQ(after["passwordAccepted"], true);
  EXPECT_EQ(after["openedWith"], "owner");
  EXPECT_EQ(after["pages"], 2);
  EXPECT_EQ(after["encryption"]["method"], "AES-256");
  EXPECT_EQ(after["encryption"]["keyBits"], 256);
  EXPECT_EQ(after["encryption"]["permissions"]["modify"], true);
  EXPECT_EQ(after["signed"], false);
}

// Names for screen readers the viewer does not see: a field whose widget is
// its kid, a field named by its parent, text in UTF-16; the widget's own /TU
// is the viewer's to read, a field without any is left out.
TEST_F(Commands, FieldNamesAreTheFieldsTooltipElseTheParents) {
  // Field 4 has a separate widget and its own /TU; field 6 is the parent of the widget titled
  // town, so that field is named "address.town" and takes its parent's tooltip; the plain widget
  // has no /TU and is left out; city's /TU is UTF-16 text with a byte order mark.
  const std::string form = build_pdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R 8 0 R 9 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 7 0 R 8 0 R 9 0 R] >>",
      "<< /FT /Tx /T (name) /TU (Your name) /Kids [5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [10 10 100 30] >>",
      "<< /T (address) /TU (Postal address) /Kids [7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (town) /Parent 6 0 R /Rect [10 40 100 60] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (plain) /Rect [10 70 100 90] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /TU <FEFF014100F30064017A> "
      "/Rect [10 100 100 120] >>",
  });
  const std::string token = store_.hold("main", {"/docs/form.pdf", form, ""});
  const auto reply =
      vp::run_field_names(store_, "main", nlohmann::json{{"token", token}}.dump(), "");
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(nlohmann::json::parse(reply.body), (nlohmann::json{{"name", "Your name"},
                                                               {"address.town", "Postal address"},
                                                               {"city", "\u0141\u00f3d\u017a"}}));

  // A document without a form has no names; a protected one answers once
  // its password is given.
  const auto plain = vp::run_field_names(store_, "main", args("own"), "");
  ASSERT_TRUE(plain.ok) << plain.body;
  EXPECT_EQ(plain.body, "{}");
  EXPECT_FALSE(vp::run_field_names(store_, "main", args(""), "").ok);
}

TEST_F(Commands, PrepareAndFinishAnswerBytesAndKeepThePasswordOutOfErrors) {
  // prepare gives raw bytes, and rfind with start position 0 checks that the body begins with
  // "%PDF-". finish takes those bytes as the body, and its result must open with the password and
  // fail a plain check without one.
  auto prepared = vp::run_prepare(store_, "main", args("Sesame-42"), "");
  ASSERT_TRUE(prepared.ok) << prepared.body;
  EXPECT_EQ(prepared.content_type, "application/octet-stream");
  EXPECT_EQ(prepared.body.rfind("%PDF-", 0), 0u);

  auto finished = vp::run_finish(store_, "main", args("Sesame-42"), prepared.body);
  ASSERT_TRUE(finished.ok) << finished.body;
  const std::string copy = dir_.write("copy.pdf", finished.body);
  EXPECT_EQ(qpdf_check(copy, "Sesame-42"), 0);
  EXPECT_NE(run({"qpdf", "--check", copy}).exit_code, 0);  // no password, no entry

  // An empty body, or a wrong password for prepare or finish, fails with a fixed message. For
  // inspect, even the answer to a wrong password must not contain the password text.
  EXPECT_EQ(error_text(vp::run_finish(store_, "main", args("Sesame-42"), "")),
            "no completed copy was sent to protect");
  EXPECT_EQ(error_text(vp::run_prepare(store_, "main", args("Sesame-43"), "")),
            "incorrect password");
  EXPECT_EQ(error_text(vp::run_finish(store_, "main", args("Sesame-43"), prepared.body)),
            "incorrect password");
  // For inspect a wrong password is an answer, not a failure.
  auto wrong = vp::run_inspect(store_, "main", args("Sesame-43"), "");
  ASSERT_TRUE(wrong.ok);
  EXPECT_EQ(nlohmann::json::parse(wrong.body)["passwordAccepted"], false);
  EXPECT_EQ(wrong.body.find("Sesame"), std::string::npos);
}

TEST_F(Commands, OpenDocumentHoldsWhatItReadAndAnswersTokenThenBytes) {
  // Reading is granted for the source and for the absent missing.pdf. The answer body is the token
  // (kTokenLength characters) followed by the file's bytes, and the held document records the path
  // and the SHA-256 of the bytes read.
  const std::string source = sample_pdf(1);
  const std::string path = dir_.write("source.pdf", source);
  shell::PathGrants grants;
  grants.allow_read(path);
  grants.allow_read(dir_.path("missing.pdf"));
  const auto opened =
      vp::run_open_document(store_, grants, "main", nlohmann::json{{"path", path}}.dump());
  ASSERT_TRUE(opened.ok) << opened.body;
  EXPECT_EQ(opened.content_type, "application/octet-stream");
  const std::string token = opened.body.substr(0, vp::kTokenLength);
  EXPECT_EQ(opened.body.substr(vp::kTokenLength), source);
  ASSERT_NE(store_.find("main", token), nullptr);
  EXPECT_EQ(*store_.find("main", token), source);
  // What a recovery journal names it by, known from the host's own read.
  const std::shared_ptr<const vp::HeldDocument> held = store_.find_document("main", token);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->path, path);
  EXPECT_EQ(held->sha256, velloria::sha256_hex(source));
  EXPECT_NE(store_.find("main", token_), nullptr);  // the earlier one waits for its close

  // Closing removes the token, and closing it a second time still succeeds.
  const std::string close = nlohmann::json{{"token", token}}.dump();
  EXPECT_TRUE(vp::run_close_document(store_, "main", close).ok);
  EXPECT_EQ(store_.find("main", token), nullptr);
  EXPECT_TRUE(vp::run_close_document(store_, "main", close).ok);  // twice is harmless

  struct Refusal {
    std::string args;
    std::string text;
  };
  // missing.pdf is granted but absent, so the system's error comes back. other.pdf exists (it is
  // written below, before the loop) but is not granted, so it is refused, which shows the grant
  // check is separate from whether the file exists.
  const Refusal refusals[] = {
      {nlohmann::json{{"path", dir_.path("missing.pdf")}}.dump(),
       "No such file or directory (os error 2)"},
      {"{}", "invalid args `path` for command `open_document`: missing required key path"},
      // Only a file the user chose: the host's own files are as out of reach
      // as any other.
      {nlohmann::json{{"path", "/etc/passwd"}}.dump(), "Path not allowed: /etc/passwd"},
      {nlohmann::json{{"path", dir_.path("other.pdf")}}.dump(),
       "Path not allowed: " + dir_.path("other.pdf")},
  };
  dir_.write("other.pdf", source);
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.args);
    EXPECT_EQ(error_text(vp::run_open_document(store_, grants, "main", r.args)), r.text);
  }
  // close_document reports a missing token the same way as the other commands.
  EXPECT_EQ(error_text(vp::run_close_document(store_, "main", "{}")),
            "invalid args `token` for command `close_document`: missing required key token");
}

// The document of a journal the user restores: read for the page only while it
// is the very file the work was done on.
TEST_F(Commands, AJournalsDocumentIsHeldOnlyWhileUnchanged) {
  const std::string source = sample_pdf(1);
  const std::string path = dir_.write("form.pdf", source);
  // open_journal_document receives the expected size and SHA-256 digest. When both match the file,
  // it sets `held` and answers token plus bytes, as open_document does. A different digest or a
  // size one byte off gives a successful {"changed": true} answer with `held` false, and an absent
  // file is a failure carrying the system's error.
  const auto size = static_cast<std::int64_t>(source.size());
  bool held = false;
  auto same =
      vp::open_journal_document(store_, "main", path, size, velloria::sha256_hex(source), held);
  ASSERT_TRUE(same.ok) << same.body;
  EXPECT_TRUE(held);
  const std::string token = same.body.substr(0, vp::kTokenLength);
  EXPECT_EQ(same.body.substr(vp::kTokenLength), source);
  ASSERT_NE(store_.find_document("main", token), nullptr);
  EXPECT_EQ(store_.find_document("main", token)->path, path);

  const auto other = velloria::sha256_hex(source + "x");
  auto changed = vp::open_journal_document(store_, "main", path, size, other, held);
  ASSERT_TRUE(changed.ok);
  EXPECT_FALSE(held);
  EXPECT_EQ(nlohmann::json::parse(changed.body), (nlohmann::json{{"changed", true}}));
  auto resized =
      vp::open_journal_document(store_, "main", path, size + 1, velloria::sha256_hex(source), held);
  EXPECT_FALSE(held);
  EXPECT_EQ(nlohmann::json::parse(resized.body), (nlohmann::json{{"changed", true}}));
  auto missing = vp::open_journal_document(store_, "main", dir_.path("gone.pdf"), size,
                                           velloria::sha256_hex(source), held);
  EXPECT_FALSE(held);
  EXPECT_EQ(error_text(missing), "No such file or directory (os error 2)");
}

}  // namespace
