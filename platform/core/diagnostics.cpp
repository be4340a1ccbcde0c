/*
 * Turns the environment's PLATFORM_ variables into one Diagnostics value plus log lines in its
 * notes. readDiagnostics looks for misspelt names first, then fetches each setting through the
 * caller's getValue; a value that fails to parse leaves its field at the default and adds a note.
 * The capture directory and frame list are settled last and together, since neither acts alone.
 * deviceNotes is a separate step for when the device is known, and returns its own list instead of
 * adding to the settings' notes.
 */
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
    // Leading zeros do not count towards the length, so "007" has one digit. Text of zeros alone
    // gives npos, which min turns into the size: no digits are left, and the value check below
    // rejects it.
    const std::size_t firstDigit = std::min(text.find_first_not_of('0'), text.size());
    // Checking the length first keeps strtoll within its range. The 12 is the digit count of
    // kLargestCount and must change with it.
    if (text.size() - firstDigit > 12) return Parsed::TooLarge;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value <= 0) return Parsed::Malformed;
    if (value > kLargestCount) return Parsed::TooLarge;
    *out = value;
    // Only this path writes out, so after a failure d.maxFrames is still 0, no limit.
    return Parsed::Ok;
}

std::string tooLarge(const std::string& value) {
    return value + " is too large; the largest is " + std::to_string(kLargestCount);
}

bool parseFrameList(const std::string& text, std::vector<long long>* out, std::string* why) {
    std::vector<long long> frames;
    std::size_t start = 0;
    // The <= lets an empty text or a trailing comma produce an empty item, which parsePositive
    // rejects: "1," yields "1", then "" at start 2. After the last item start is size + 1, which
    // ends the loop.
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
    // unique removes only neighbouring repeats, so the sort comes first: "60,1,60" becomes 1, 60.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    *out = std::move(frames);
    return true;
}

// A variable that readDiagnostics reads must be listed here too, or it is noted as unknown
// although it takes effect.
constexpr const char* kKnownNames[] = {
    "PLATFORM_HEADLESS",          "PLATFORM_MAX_FRAMES",        "PLATFORM_CAPTURE_DIR", "PLATFORM_CAPTURE_FRAMES",
    "PLATFORM_NO_VSYNC",          "PLATFORM_VULKAN_VALIDATION", "PLATFORM_VULKAN_SWAPCHAIN",
};
constexpr const char* kPrefix = "PLATFORM_";

std::string upperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Levenshtein distance, for telling a near miss from a name of some other program.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the distance table is enough: before pass i, row[j] is the distance from the
    // first i - 1 characters of a to the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before the overwrite, because the next column needs the previous pass's value
            // as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "unknown variable PLATFORM_MAX_FRAME (ignored; did you mean PLATFORM_MAX_FRAMES?)"
std::string unknownNote(const std::string& name) {
    // Letter case costs no edits this way: "platform_headless" has distance 0 and gets the
    // upper-case hint below instead of a suggestion.
    const std::string upper = upperCase(name);
    const char* nearest = nullptr;
    std::size_t best = 3;  // at most two edits away
    for (const char* known : kKnownNames) {
        const std::size_t distance = editDistance(upper, known);
        if (distance < best) best = distance, nearest = known;
    }
    std::string note = "unknown variable " + name + " (ignored";
    if (nearest && upper == nearest) note += "; names are upper case: " + std::string(nearest);
    else if (nearest) note += "; did you mean " + std::string(nearest) + "?";
    return note + ")";
}

// Accepts exactly "1" or "0"; for anything else, the empty string included, out keeps its value.
bool parseSwitch(const std::string& text, bool* out) {
    if (text == "1") *out = true;
    else if (text == "0") *out = false;
    else return false;
    return true;
}

}  // namespace

bool Diagnostics::wantsCapture(long long frame) const {
    // binary_search relies on the ascending order that parseFrameList leaves.
    return !captureDir.empty() && std::binary_search(captureFrames.begin(), captureFrames.end(), frame);
}

Diagnostics readDiagnostics(EnvironmentReader getValue, const std::vector<std::string>& names) {
    Diagnostics d;
    for (const std::string& name : names) {
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        if (upperCase(name).rfind(kPrefix, 0) != 0) continue;
        bool known = false;
        for (const char* k : kKnownNames) known = known || name == k;
        if (!known) d.notes.push_back(unknownNote(name));
    }
    // A variable set to nothing still counts as read and is noted as "NAME=". When unset, value
    // keeps the previous variable's text, so callers must test the result before parsing.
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
        // The string from tooLarge lives until the end of this call, and ignore copies it into the
        // note before then.
        if (parsed != Parsed::Ok)
            ignore("PLATFORM_MAX_FRAMES",
                   parsed == Parsed::TooLarge ? tooLarge(value).c_str() : "expected a positive whole number");
    }

    std::string dir;
    std::string frames;
    const bool hasDir = read("PLATFORM_CAPTURE_DIR", &dir);
    const bool hasFrames = read("PLATFORM_CAPTURE_FRAMES", &frames);
    // The checks form one chain, so the pair gets at most one "ignored" note: an empty directory
    // first, then a bad list, then a missing partner.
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
    // A valid list given without a directory has already been stored by the chain above; this
    // empties it again.
    if (d.captureDir.empty()) d.captureFrames.clear();
    if (d.headless && d.swapchainOnly)
        d.notes.push_back("PLATFORM_VULKAN_SWAPCHAIN has no effect here: there is no window (PLATFORM_HEADLESS=1)");
    return d;
}

std::vector<std::string> deviceNotes(const Diagnostics& d, const std::string& apiName) {
    std::vector<std::string> notes;
    if (apiName == "Vulkan") return notes;
    const std::string why = " has no effect here: " +
                            (apiName == "null" ? std::string("there is no graphics device")
                                               : "the device is " + apiName + ", not Vulkan");
    if (d.validation) notes.push_back("PLATFORM_VULKAN_VALIDATION" + why);
    // A headless run already has its swapchain note from readDiagnostics, so this avoids a second
    // one.
    if (d.swapchainOnly && !d.headless) notes.push_back("PLATFORM_VULKAN_SWAPCHAIN" + why);
    return notes;
}

}  // namespace platform
