// The app's own URI scheme: the page's assets (decompressed per request) and
// the bridge endpoint every page call is POSTed to.
#include <libsoup/soup.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "shell/bridge.h"
#include "shell/content_policy.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/handles.h"

namespace shell::gtk {

namespace {

void delete_string(gpointer data) { delete static_cast<std::string*>(data); }

// A bridge reply is never cached; a page asset carries the content policy
// (every one of them: the policy of a worker is its own script's).
enum class Answer { kBridgeReply, kPageAsset };

// Answers `request` with `body`, handing the bytes to WebKit without a copy.
void send(WebKitURISchemeRequest* request, unsigned status, const std::string& content_type,
          std::string body, Answer kind) {
  const gint64 length = static_cast<gint64>(body.size());
  auto* owned = new std::string(std::move(body));
  OwnedBytes bytes(g_bytes_new_with_free_func(owned->data(), owned->size(), delete_string, owned));
  Owned<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  Owned<WebKitURISchemeResponse> response =
      adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), status,
                                        status == 200 ? "OK" : "Bad Request");
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // fetch() sees only the headers, not the response's own content type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (kind == Answer::kBridgeReply) {
    soup_message_headers_append(headers, "Cache-Control", "no-store");
  } else {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                content_security_policy().c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes `headers`
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// One bridge call in flight: keeps the request (and the argument text and body
// the call reads) until it is answered, possibly long after the handler returned (a
// dialog). Answers exactly once; a call dropped unanswered still gets an answer.
class PendingCall {
 public:
  PendingCall(WebKitURISchemeRequest* request, std::string command)
      : request_(retain(request)), command_(std::move(command)) {}
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  ~PendingCall() {
    if (answered_) return;
    try {
      finish(Reply::error("The host dropped the call " + command_));
    } catch (...) {
      // Out of memory while answering: WebKit cancels the request with the view.
    }
  }

  std::string& args() { return args_; }
  std::string& body() { return body_; }

  void finish(Reply reply) {
    if (answered_) return;
    answered_ = true;
    std::string().swap(args_);
    std::string().swap(body_);
    send(request_.get(), reply.ok ? 200 : kFailureStatus, reply.content_type, std::move(reply.body),
         Answer::kBridgeReply);
  }

 private:
  Owned<WebKitURISchemeRequest> request_;
  std::string command_;
  std::string args_;
  std::string body_;
  bool answered_ = false;
};

// The bytes left in `stream` when it can tell (it can seek), else 0.
std::size_t length_left(GInputStream* stream) {
  if (!G_IS_SEEKABLE(stream) || !g_seekable_can_seek(G_SEEKABLE(stream))) return 0;
  GSeekable* seekable = G_SEEKABLE(stream);
  const goffset start = g_seekable_tell(seekable);
  if (!g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) return 0;
  const goffset end = g_seekable_tell(seekable);
  if (!g_seekable_seek(seekable, start, G_SEEK_SET, nullptr, nullptr)) return 0;
  return end > start ? static_cast<std::size_t>(end - start) : 0;
}

// Reads up to `size` bytes into `into`; false (with `error`) if the stream fails.
bool read_into(GInputStream* stream, char* into, std::size_t size, std::size_t& got,
               std::string& error) {
  GError* raw = nullptr;
  gsize read = 0;
  const gboolean ok = g_input_stream_read_all(stream, into, size, &read, nullptr, &raw);
  OwnedError failure(raw);
  got = read;
  if (ok) return true;
  error = failure ? failure->message : "the request body could not be read";
  return false;
}

}  // namespace

// A body of known length goes into one buffer of its size: the largest
// bodies (a document being saved) are hundreds of megabytes, and a buffer
// grown while reading would briefly need its old and new size at once. The
// page's word is only room reserved, filled as the bytes arrive: a length told
// too large costs address space, not memory, and a body longer than told is
// still read whole.
bool read_request_body(GInputStream* stream, std::size_t told, std::string& out,
                       std::string& error) {
  out.clear();
  if (const std::size_t known = length_left(stream); known > 0) told = known;
  if (told > out.capacity()) {
    try {
      out.reserve(told);
    } catch (const std::exception&) {
      // More than this system lends at once: grow as the bytes come instead.
    }
  }
  constexpr std::size_t kChunk = 1 << 20;
  std::size_t got = 0;
  for (;;) {
    if (const std::size_t room = out.capacity() - out.size(); room > 0) {
      // Straight into the room left; only the part about to be read is touched.
      const std::size_t want = std::min(room, kChunk);
      const std::size_t at = out.size();
      out.resize(at + want);
      const bool ok = read_into(stream, out.data() + at, want, got, error);
      out.resize(at + got);
      if (!ok) return false;
      if (got < want) return true;
      continue;
    }
    // Full: whether anything follows is asked aside, so a body that kept to
    // its length does not grow the buffer only to find its end.
    char probe[4096];
    if (!read_into(stream, probe, sizeof probe, got, error)) return false;
    out.append(probe, got);
    if (got < sizeof probe) return true;
  }
}

namespace {

const char* header(SoupMessageHeaders* headers, std::string_view name) {
  return headers ? soup_message_headers_get_one(headers, std::string(name).c_str()) : nullptr;
}

void refuse(WebKitURISchemeRequest* request, std::string_view text) {
  send(request, kFailureStatus, "application/json", Reply::error(text).body, Answer::kBridgeReply);
}

void answer_bridge(WebKitURISchemeRequest* request, ShellState& state) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  RequestHeaders wire;
  wire.command = header(headers, kCommandHeader);
  wire.content_type = header(headers, "Content-Type");
  wire.args = header(headers, kArgsHeader);

  std::string body;
  if (Owned<GInputStream> stream = adopt(webkit_uri_scheme_request_get_http_body(request))) {
    std::string error;
    if (!read_request_body(stream.get(), length_hint(header(headers, kLengthHeader)), body,
                           error)) {
      refuse(request, "The call's arguments could not be read: " + error);
      return;
    }
  }
  DecodedRequest decoded;
  if (auto refusal = decode_request(wire, body, decoded)) {
    refuse(request, *refusal);
    return;
  }
  auto pending = std::make_shared<PendingCall>(request, decoded.command);
  pending->args() = std::move(decoded.args);
  if (decoded.raw_body) pending->body() = std::move(body);

  // Who is calling comes from WebKit, never from the request's own content.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  Call call;
  call.command = std::move(decoded.command);
  call.args = pending->args();
  call.body = pending->body();
  call.raw_body = decoded.raw_body;
  call.from.window_label = window_label_of(view);
  call.from.origin = origin_of(view ? webkit_web_view_get_uri(view) : nullptr);
  call.respond = [pending](Reply reply) { pending->finish(std::move(reply)); };
  route_call(state.facilities, state.commands, state.context.permissions, call, &state.workers);
}

void answer_asset(WebKitURISchemeRequest* request, const AssetTable& assets) {
  std::string path = "/";
  if (const char* raw = webkit_uri_scheme_request_get_path(request)) {
    OwnedString unescaped(g_uri_unescape_string(raw, nullptr));
    path = unescaped ? unescaped.get() : raw;
  }
  const Asset* asset = resolve_request(assets, path);
  std::optional<std::string> bytes = asset ? decompress(*asset) : std::nullopt;
  if (!bytes) {
    OwnedError error(
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page asset for %s", path.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  send(request, 200, std::string(content_type_for(asset->path)), std::move(*bytes),
       Answer::kPageAsset);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (method != nullptr && g_strcmp0(method, "POST") == 0 && path != nullptr &&
      kBridgePath == path) {
    answer_bridge(request, state);
  } else {
    answer_asset(request, state.context.assets);
  }
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, ShellState* state) {
  webkit_web_context_register_uri_scheme(context, state->scheme.c_str(), on_scheme_request, state,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, state->scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, state->scheme.c_str());
}

}  // namespace shell::gtk
