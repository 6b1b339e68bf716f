/*
 * Turns one text posted by the page into at most one reply text. Bridge::handle decodes it, checks
 * the page's address, passes the command to dispatch and wraps the answer with the call's id.
 * Decoding problems travel in the message's error field instead of as exceptions, so the reply can
 * still carry an id that was read. Once a command reports quitting, the bridge stays silent for
 * good. event_script serves the other direction and builds the text that calls the page's emitter.
 */
#include "core/bridge.h"

namespace zul {
namespace {

using nlohmann::json;

constexpr const char* FOREIGN_PAGE = "the ZUL shell only answers its own page";

BridgeMessage malformed(std::string why, json id = nullptr) {
  BridgeMessage message;
  message.id = std::move(id);
  message.error = "malformed bridge message: " + std::move(why);
  return message;
}

const json* member(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

const json& BridgeMessage::args() const {
  // Being static, this null outlives the call, so the returned reference stays valid when there
  // are no arguments.
  static const json absent;
  if (!document.is_object()) return absent;
  const json* args = member(document, "args");
  return args == nullptr ? absent : *args;
}

BridgeMessage decode_bridge_message(std::string_view text) {
  // The parser keeps its own stack; containers beyond the limit are dropped while parsing, so
  // nothing deep is ever built, copied or walked recursively.
  bool too_deep = false;
  const auto limit_depth = [&too_deep](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    // The envelope opens at depth 0 and "args" at depth 1, so the arguments may nest 32 containers
    // counting the outermost; one that opens at depth 33 is dropped.
    if (!opens || depth <= ARGUMENT_DEPTH_LIMIT) return true;
    too_deep = true;
    return false;
  };
  BridgeMessage message;
  message.document = json::parse(text, limit_depth, false);
  if (message.document.is_discarded()) return malformed("not JSON");
  if (!message.document.is_object()) return malformed("not a JSON object");

  const json* id = member(message.document, "id");
  // Read before the other checks, so that the malformed replies below still reach their call. An
  // id such as 1.5 stays null.
  if (id != nullptr && (id->is_number_integer() || id->is_string())) message.id = *id;
  const json* kind = member(message.document, "kind");
  const json* name = member(message.document, kind != nullptr && *kind == "resize" ? "direction" : "name");
  if (kind == nullptr || !kind->is_string() || (*kind != "invoke" && *kind != "resize")) {
    return malformed("no kind \"invoke\" or \"resize\"", message.id);
  }
  if (name == nullptr || !name->is_string())
    return malformed(*kind == "invoke" ? "no command name" : "no direction", message.id);
  message.kind = *kind == "invoke" ? BridgeMessage::Kind::invoke : BridgeMessage::Kind::resize;
  message.name = name->get<std::string>();
  // Checked last, when the name is known for the text and the kind is set: a resize that is too
  // deep still gets no reply.
  if (too_deep) {
    message.error = "command " + message.name + ": arguments nested deeper than " +
                    std::to_string(ARGUMENT_DEPTH_LIMIT) + " levels";
  }
  return message;
}

std::string encode_reply(const json& id, const CommandReply& reply) {
  json envelope = {{"id", id}, {"ok", reply.ok}};
  if (reply.ok) {
    envelope["value"] = reply.value;
  } else {
    envelope["error"] = reply.error;
  }
  return envelope.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> Bridge::handle(std::string_view text, std::string_view page_url) {
  if (quitting_) return std::nullopt;
  const BridgeMessage message = decode_bridge_message(text);
  const bool own_page = is_app_url(page_url, app_origin_);
  // Settled before the sender's refusal below, because a resize gets no reply even when a foreign
  // page sent it.
  if (message.kind == BridgeMessage::Kind::resize) {
    if (own_page && message.error.empty()) services_.panel.start_resize_drag(message.name);
    return std::nullopt;
  }
  if (!own_page) return encode_reply(message.id, CommandReply::failure(FOREIGN_PAGE));
  // A malformed message has no name to run, so it must stop here, before dispatch.
  if (!message.error.empty()) return encode_reply(message.id, CommandReply::failure(message.error));
  const CommandReply reply = dispatch(message.name, message.args(), services_);
  if (reply.quitting) {
    quitting_ = true;
    return std::nullopt;
  }
  return encode_reply(message.id, reply);
}

std::string event_script(std::string_view event, const json& payload) {
  const auto text = [](const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); };
  // The leading test makes the script do nothing on a page where the emitter was not defined. Both
  // parts go in as JSON, so quotes in them cannot end the call early.
  return "window.__ZUL_SHELL_EMIT__ && window.__ZUL_SHELL_EMIT__(" + text(json(std::string(event))) + ", " +
         text(payload) + ");";
}

}  // namespace zul
