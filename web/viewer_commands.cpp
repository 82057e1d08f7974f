#include "web/viewer_commands.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "resources/resource_ids.h"

namespace web {

namespace {

using Json = nlohmann::json;

// Integer member `name` of `object`, from `low` to `high`; `fallback` when it is absent.
bool Integer(const Json& object, const char* name, int low, int high, int fallback, int& out, std::string& error) {
  const auto found = object.find(name);
  if (found == object.end()) {
    out = fallback;
    return true;
  }
  if (!found->is_number_integer()) {
    error = std::string("\"") + name + "\" must be an integer.";
    return false;
  }
  const auto value = found->get<std::int64_t>();
  if (value < low || value > high) {
    error = std::string("\"") + name + "\" must be from " + std::to_string(low) + " to " + std::to_string(high) + ".";
    return false;
  }
  out = static_cast<int>(value);
  return true;
}

bool RequiredCamera(const Json& object, int& out, std::string& error) {
  if (!object.contains("camera")) {
    error = "\"camera\" is missing.";
    return false;
  }
  return Integer(object, "camera", 0, resources::kCameras - 1, 0, out, error);
}

bool StreamRequest(const Json& object, ViewerCommand& out, std::string& error) {
  const wire::StreamParams defaults;
  const wire::PictureSize size = defaults.Size();
  int width = 0;
  int height = 0;
  int quality = 0;
  int threshold = 0;
  int step = 0;
  if (!Integer(object, "width", 1, 4096, size.width, width, error) ||
      !Integer(object, "height", 1, 4096, size.height, height, error) ||
      !Integer(object, "quality", 1, 255, defaults.qualityPercent, quality, error) ||
      !Integer(object, "threshold", 0, 255, defaults.thresholdPercent, threshold, error) ||
      !Integer(object, "step", 1, 255, defaults.quantStep, step, error)) {
    return false;
  }
  wire::StreamParams& params = out.params;
  if (!EncodePictureSize(width, height, params.widthCode, params.heightCode)) {
    error = "The picture size " + std::to_string(width) + "x" + std::to_string(height) + " cannot be streamed.";
    return false;
  }
  params.qualityPercent = static_cast<std::uint8_t>(quality);
  params.thresholdPercent = static_cast<std::uint8_t>(threshold);
  params.quantStep = static_cast<std::uint8_t>(step);
  params.cameraMask = 0;
  const bool hasCamera = object.contains("camera");
  const auto cameras = object.find("cameras");
  if (hasCamera && cameras != object.end()) {
    error = "Give \"camera\" or \"cameras\", not both.";
    return false;
  }
  if (cameras == object.end()) {
    return Integer(object, "camera", 0, resources::kCameras - 1, -1, out.camera, error);
  }
  if (!cameras->is_array() || cameras->empty()) {
    error = "\"cameras\" must be a list of camera numbers.";
    return false;
  }
  for (const Json& camera : *cameras) {
    if (!camera.is_number_integer() || camera.get<std::int64_t>() < 0 || camera.get<std::int64_t>() >= resources::kCameras) {
      error = "\"cameras\" must hold camera numbers from 0 to " + std::to_string(resources::kCameras - 1) + ".";
      return false;
    }
    params.cameraMask = static_cast<std::uint8_t>(params.cameraMask | (1u << camera.get<int>()));
  }
  return true;
}

}  // namespace

bool EncodePictureSize(int width, int height, std::uint8_t& widthCode, std::uint8_t& heightCode) {
  // Codes below 96 count eighths (only the width code decides); larger ones count pixels.
  if (width % 8 == 0 && height % 8 == 0 && width / 8 < 96 && height / 8 <= 255) {
    widthCode = static_cast<std::uint8_t>(width / 8);
    heightCode = static_cast<std::uint8_t>(height / 8);
    return widthCode > 0 && heightCode > 0;
  }
  if (width >= 96 && width <= 255 && height >= 1 && height <= 255) {
    widthCode = static_cast<std::uint8_t>(width);
    heightCode = static_cast<std::uint8_t>(height);
    return true;
  }
  return false;
}

bool ParseViewerCommand(std::string_view text, ViewerCommand& out, std::string& error) {
  if (text.size() > kMaxCommandBytes) {
    error = "The command is too long.";
    return false;
  }
  const Json object = Json::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    error = "A command is a JSON object.";
    return false;
  }
  const auto cmd = object.find("cmd");
  if (cmd == object.end() || !cmd->is_string()) {
    error = "A command needs a \"cmd\" text.";
    return false;
  }
  static constexpr std::pair<std::string_view, ViewerCommandKind> kKinds[] = {
      {"stream", ViewerCommandKind::Stream},   {"camera", ViewerCommandKind::Camera},
      {"next", ViewerCommandKind::Next},       {"prev", ViewerCommandKind::Prev},
      {"record", ViewerCommandKind::Record},   {"stoprecord", ViewerCommandKind::StopRecord},
      {"standby", ViewerCommandKind::Standby}, {"wake", ViewerCommandKind::Wake},
  };
  const std::string& name = cmd->get_ref<const std::string&>();
  const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return k.first == name; });
  if (kind == std::end(kKinds)) {
    error = "Unknown command \"" + name.substr(0, 32) + "\".";
    return false;
  }
  out = ViewerCommand{};
  out.kind = kind->second;
  switch (out.kind) {
    case ViewerCommandKind::Stream:
      return StreamRequest(object, out, error);
    case ViewerCommandKind::Camera:
    case ViewerCommandKind::Record:
    case ViewerCommandKind::StopRecord:
      return RequiredCamera(object, out.camera, error);
    default:
      return true;
  }
}

}  // namespace web
