/*
 * Streams a GET from libsoup into a FetchSink without blocking, as a chain of callbacks on the
 * main loop. SoupFetcher::get sends the message, on_answer reports status and length, then
 * read_next and on_part take turns until the body ends, an error comes or the sink wants no more.
 * One heap-allocated Fetch travels along as the callback data, and the callback that ends the
 * chain deletes it, so it must not be touched afterwards.
 */
#include "platform/linux/linux_fetch.h"

#include <gio/gio.h>

#include <utility>

namespace zul::linux_backend {
namespace {

// Seconds without a byte before a download is given up: the page's own limit.
constexpr guint QUIET_LIMIT_SECONDS = 300;
// An upper bound for one read; a part may be shorter without the body being at its end.
constexpr gsize PART_SIZE = gsize{256} * 1024;

// One GET on its way; owned by the callbacks, freed by the last of them.
struct Fetch {
  // Shared, so the sink stays alive for the whole request even if the caller drops its own
  // pointer.
  std::shared_ptr<FetchSink> sink;
  // Holds the reference soup_message_new returned, which sending does not take over; the
  // destructor gives it back.
  SoupMessage* message = nullptr;
  GInputStream* body = nullptr;

  Fetch(std::shared_ptr<FetchSink> given, SoupMessage* sent) : sink(std::move(given)), message(sent) {}
  Fetch(const Fetch&) = delete;
  Fetch& operator=(const Fetch&) = delete;
  ~Fetch() {
    // The body is still null when the send itself failed.
    if (body != nullptr) {
      g_input_stream_close(body, nullptr, nullptr);
      g_object_unref(body);
    }
    g_object_unref(message);
  }
};

// Takes over the error and frees it, so the text is copied out first; a null error gets the
// general text.
std::string error_text(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "the download failed";
  g_clear_error(&error);
  return text;
}

void read_next(Fetch* fetch);

void on_part(GObject* source, GAsyncResult* result, gpointer data) {
  auto* fetch = static_cast<Fetch*>(data);
  GError* error = nullptr;
  GBytes* part = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (part == nullptr) {
    fetch->sink->failed(error_text(error));
    delete fetch;
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(part, &size));
  // An empty part marks the end of the stream, while an error gives null, so the two are told
  // apart.
  if (size == 0) {
    g_bytes_unref(part);
    fetch->sink->finished();
    delete fetch;
    return;
  }
  // The view points into part, which is released on the next line, so a sink that keeps the bytes
  // must copy them during this call.
  const bool more = fetch->sink->received(std::string_view(bytes, size));
  g_bytes_unref(part);
  if (!more) {
    delete fetch;
    return;
  }
  // The next read starts only after the sink has taken this part, so one read at most is under way
  // for each request.
  read_next(fetch);
}

void read_next(Fetch* fetch) {
  g_input_stream_read_bytes_async(fetch->body, PART_SIZE, G_PRIORITY_DEFAULT, nullptr, on_part, fetch);
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* fetch = static_cast<Fetch*>(data);
  GError* error = nullptr;
  fetch->body = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (fetch->body == nullptr) {
    fetch->sink->failed(error_text(error));
    delete fetch;
    return;
  }
  SoupMessageHeaders* headers = soup_message_get_response_headers(fetch->message);
  std::optional<uint64_t> length;
  // A compressed body's length is not the file's.
  const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
  const bool plain = coding == nullptr || g_ascii_strcasecmp(coding, "identity") == 0;
  // Without a Content-Length, as in a chunked answer, the length stays empty and the sink is told
  // of none.
  if (plain && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    length = static_cast<uint64_t>(soup_message_headers_get_content_length(headers));
  }
  // Any HTTP status arrives this way, a 404 included; failed is kept for requests that got no
  // answer or broke off.
  fetch->sink->answered(static_cast<int>(soup_message_get_status(fetch->message)), length);
  read_next(fetch);
}

}  // namespace

SoupFetcher::SoupFetcher() {
  // No proxy: the control plane is on this machine, and what it answers goes nowhere else.
  GProxyResolver* direct = g_simple_proxy_resolver_new(nullptr, nullptr);
  session_ = soup_session_new_with_options("proxy-resolver", direct, "timeout", QUIET_LIMIT_SECONDS, "idle-timeout",
                                           QUIET_LIMIT_SECONDS, nullptr);
  // The session holds its own reference to the resolver, so the one from its creation is given
  // back here.
  g_object_unref(direct);
}

SoupFetcher::~SoupFetcher() {
  soup_session_abort(session_);
  g_object_unref(session_);
}

void SoupFetcher::get(const std::string& url, const std::vector<HttpHeader>& headers, std::shared_ptr<FetchSink> sink) {
  SoupMessage* message = soup_message_new(SOUP_METHOD_GET, url.c_str());
  if (message == nullptr) {
    // This failure reaches the sink before get returns, unlike those that come later from the main
    // loop.
    sink->failed("not an address: " + url);
    return;
  }
  // A redirect could lead anywhere: it is answered to the page as it came.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* outgoing = soup_message_get_request_headers(message);
  // Replacing instead of appending means that a header name given twice is sent once, with the
  // last value.
  for (const auto& header : headers) soup_message_headers_replace(outgoing, header.name.c_str(), header.value.c_str());
  auto* fetch = new Fetch(std::move(sink), message);
  soup_session_send_async(session_, message, G_PRIORITY_DEFAULT, nullptr, on_answer, fetch);
}

}  // namespace zul::linux_backend
