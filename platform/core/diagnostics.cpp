#include "diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

constexpr long long kLargestCount = 999999999999;  // 12 digits: years of frames, far from overflow

enum class Parsed { Ok, Malformed, TooLarge };

// A whole positive decimal number with nothing around it, at most kLargestCount.
Parsed parsePositive(const std::string& text, long long* out) {
    if (text.empty()) return Parsed::Malformed;
    for (char c : text)
        if (c < '0' || c > '9') return Parsed::Malformed;
    const std::size_t firstDigit = std::min(text.find_first_not_of('0'), text.size());
    if (text.size() - firstDigit > 12) return Parsed::TooLarge;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value <= 0) return Parsed::Malformed;
    if (value > kLargestCount) return Parsed::TooLarge;
    *out = value;
    return Parsed::Ok;
}

std::string tooLarge(const std::string& value) {
    return value + " is too large; the largest is " + std::to_string(kLargestCount);
}

bool parseFrameList(const std::string& text, std::vector<long long>* out, std::string* why) {
    std::vector<long long> frames;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        long long frame;
        const std::string item = text.substr(start, comma - start);
        const Parsed parsed = parsePositive(item, &frame);
        if (parsed != Parsed::Ok) {
            *why = parsed == Parsed::TooLarge ? "frame " + tooLarge(item)
                                              : std::string("expected positive frame numbers separated by commas");
            return false;
        }
        frames.push_back(frame);
        start = comma + 1;
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    *out = std::move(frames);
    return true;
}

bool parseSwitch(const std::string& text, bool* out) {
    if (text == "1") *out = true;
    else if (text == "0") *out = false;
    else return false;
    return true;
}

}  // namespace

bool Diagnostics::wantsCapture(long long frame) const {
    return !captureDir.empty() && std::binary_search(captureFrames.begin(), captureFrames.end(), frame);
}

Diagnostics readDiagnostics(EnvironmentReader getValue) {
    Diagnostics d;
    auto read = [&](const char* name, std::string* value) {
        const char* raw = getValue(name);
        if (!raw) return false;
        *value = raw;
        d.notes.push_back(std::string(name) + "=" + *value);
        return true;
    };
    auto ignore = [&](const char* name, const char* why) {
        d.notes.push_back(std::string("ignored ") + name + ": " + why);
    };

    std::string value;
    if (read("PLATFORM_HEADLESS", &value) && !parseSwitch(value, &d.headless))
        ignore("PLATFORM_HEADLESS", "expected 0 or 1");
    if (read("PLATFORM_NO_VSYNC", &value) && !parseSwitch(value, &d.noVsync))
        ignore("PLATFORM_NO_VSYNC", "expected 0 or 1");
    if (read("PLATFORM_VULKAN_VALIDATION", &value) && !parseSwitch(value, &d.validation))
        ignore("PLATFORM_VULKAN_VALIDATION", "expected 0 or 1");
    if (read("PLATFORM_VULKAN_SWAPCHAIN", &value) && !parseSwitch(value, &d.swapchainOnly))
        ignore("PLATFORM_VULKAN_SWAPCHAIN", "expected 0 or 1");
    if (read("PLATFORM_MAX_FRAMES", &value)) {
        const Parsed parsed = parsePositive(value, &d.maxFrames);
        if (parsed != Parsed::Ok)
            ignore("PLATFORM_MAX_FRAMES",
                   parsed == Parsed::TooLarge ? tooLarge(value).c_str() : "expected a positive whole number");
    }

    std::string dir;
    std::string frames;
    const bool hasDir = read("PLATFORM_CAPTURE_DIR", &dir);
    const bool hasFrames = read("PLATFORM_CAPTURE_FRAMES", &frames);
    if (hasDir && dir.empty()) {
        ignore("PLATFORM_CAPTURE_DIR", "empty");
    } else if (std::string why; hasFrames && !parseFrameList(frames, &d.captureFrames, &why)) {
        ignore("PLATFORM_CAPTURE_FRAMES", why.c_str());
    } else if (hasDir != hasFrames) {
        ignore(hasDir ? "PLATFORM_CAPTURE_DIR" : "PLATFORM_CAPTURE_FRAMES",
               "captures need both PLATFORM_CAPTURE_DIR and PLATFORM_CAPTURE_FRAMES");
    } else if (hasDir) {
        d.captureDir = dir;
    }
    if (d.captureDir.empty()) d.captureFrames.clear();
    return d;
}

}  // namespace platform
