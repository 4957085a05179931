/*
 * Hosts one VST 2 effect: it loads the module, calls its entry point, answers the effect's
 * callbacks, and drives its parameters, audio and editor. Calls to the effect go through dispatch
 * or the record's function pointers; calls from it arrive at the static callback, which picks the
 * host and hands over to answer. g_current and g_hosts are shared by the hosts of the program and
 * make that choice possible. An effect has to be open before process is called, and resume has to
 * come before audio. Closing runs from the inside out: editor, frame, effect, module.
 */
#include "TestHost.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qor::testhost {
namespace {

// The host whose effect is being made: the callback has no effect of its own to go by until the
// entry point has returned. Every other callback goes to the host of the effect that made it, so that
// several hosts of one thread each hear their own effect.
TestHost* g_current = nullptr;
// Live hosts, entered by the constructor and removed by the destructor; callback searches them by
// effect record.
std::vector<TestHost*> g_hosts;

// size counts the terminator and must be at least 1, since size - 1 would wrap at 0. Longer text
// is cut: a size of 8 keeps 7 characters.
void copyText(void* ptr, const std::string& text, size_t size)
{
    char* out = static_cast<char*>(ptr);
    const size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

bool sameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The text as a whole as a finite number (blanks around it allowed).
bool readNumber(const std::string& text, double& value)
{
    // Used for the effect's own display texts. strtod skips leading blanks and leaves end at start
    // when it finds no number; "inf" does parse and is refused by the finite check.
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    if (end == start)
        return false;
    while (*end == ' ')
        ++end;
    return *end == '\0' && std::isfinite(value);
}

// A number as a user types it: blanks (spaces, tabs) around it, an optional sign ('+' or '-'),
// digits with at most one '.' (at least one digit), an optional exponent ('e' or 'E', an optional
// sign, digits); finite. Anything else (a unit, "inf", "nan", hexadecimal) is not a number.
bool readTypedNumber(const std::string& text, double& value)
{
    size_t begin = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    const std::string number = text.substr(begin, last - begin + 1);
    size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-'))
        ++i;
    // Moves the position past a run of digits and returns how many there were, so the callers can
    // refuse an empty run.
    const auto digitsFrom = [&number](size_t& at) {
        const size_t from = at;
        while (at < number.size() && std::isdigit(static_cast<unsigned char>(number[at])))
            ++at;
        return at - from;
    };
    size_t digits = digitsFrom(i);
    if (i < number.size() && number[i] == '.') {
        ++i;
        digits += digitsFrom(i);
    }
    // Digits on either side of the point will do: "5." and ".5" pass, "." and "-" do not.
    if (digits == 0)
        return false;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            ++i;
        // "1e" and "1e+" end here: an exponent needs a digit.
        if (digitsFrom(i) == 0)
            return false;
    }
    // Whatever is left over makes the text invalid, as the " dB" in "5 dB" does.
    if (i != number.size())
        return false;
    // The form has been checked, so strtod reads the whole text; "1e999" overflows to infinity and
    // fails the finite check.
    value = std::strtod(number.c_str(), nullptr);
    return std::isfinite(value);
}

// The plain decimal form of a number for the effect's converter, which reads only digits with an
// optional '-' and '.': at most 12 decimals, no trailing zeros, "0" for zero of either sign.
std::string plainDecimal(double value)
{
    // Room for the largest double: a sign, 309 digits, the point and 12 decimals.
    char text[400];
    std::snprintf(text, sizeof(text), "%.12f", value);
    std::string out = text;
    if (out.find('.') != std::string::npos) {
        // Zeros may be cut only after a point, or "100" would become "1". 2.5 goes from
        // "2.500000000000" to "2.5", and 3 goes through "3." to "3".
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.')
            out.pop_back();
    }
    return out == "-0" ? "0" : out;
}

// Half a unit of the last digit a number is displayed with.
double halfLastDigit(const std::string& text)
{
    // "12.50" has two decimals and gives 0.005; "12" has no point, so the loop does not run and
    // the result is 0.5.
    const size_t point = text.find('.');
    int decimals = 0;
    for (size_t i = point == std::string::npos ? text.size() : point + 1; i < text.size(); ++i)
        decimals += std::isdigit(static_cast<unsigned char>(text[i])) ? 1 : 0;
    return 0.5 * std::pow(10.0, -decimals);
}

} // namespace

TestHost::TestHost(HostOptions options) : m_options(std::move(options))
{
    g_current = this;
    g_hosts.push_back(this);
}

TestHost::~TestHost()
{
    // Closes while this host is still in g_hosts, so callbacks made by the effect during effClose
    // still reach it.
    close();
    if (g_current == this)
        g_current = nullptr;
    std::erase(g_hosts, this);
}

bool TestHost::open(const std::string& modulePath)
{
    close();
    g_current = this;
    if (!m_module.load(modulePath)) {
        m_error = m_module.error();
        return false;
    }
    auto entry = reinterpret_cast<EntryPoint>(m_module.symbol("VSTPluginMain"));
    if (entry == nullptr) {
        m_error = "the module exports no VSTPluginMain";
        return false;
    }
    return open(entry);
}

bool TestHost::open(EntryPoint entry)
{
    // close() also unloads the module. open(modulePath) and renewEffect arrive here with m_effect
    // already null, so the module that holds their entry point stays loaded.
    if (m_effect)
        close();
    // Set before the entry call, because the effect calls back from inside it, before m_effect
    // holds its record.
    g_current = this;
    m_effect = entry(&TestHost::callback);
    if (m_effect == nullptr) {
        // The one refusal a host option causes: a version query answered with 0 (no VST 2 host).
        m_error = m_options.version == 0
                      ? "VSTPluginMain answered null: the effect needs a VST 2 host, and this host answered its "
                        "version query (audioMasterVersion) with 0 (--host-version 0; 2400 is VST 2.4)"
                      : "VSTPluginMain answered null: the effect's start-up failed (its messages are above)";
        return false;
    }
    // Nothing is called through a record without the magic, not even effClose; the pointer is just
    // dropped.
    if (m_effect->magic != vst::kEffectMagic) {
        m_error = "the effect record carries no VST magic";
        m_effect = nullptr;
        return false;
    }
    return true;
}

// The effect's code lies in the module, so effClose has to run before the unload. Calling this
// again with nothing open does no harm, and open and the destructor rely on that.
void TestHost::close()
{
    closeEditor();
    if (m_effect)
        m_effect->dispatcher(m_effect, vst::effClose, 0, 0, nullptr, 0.0f);
    m_effect = nullptr;
    m_module.unload();
}

// Unlike close(), this keeps both the frame and the module, so renewEffect can make another effect
// from the same loaded module. The frame can then take the new editor through openEditorInFrame.
void TestHost::closeEffect()
{
    closeEditorInFrame();
    if (m_effect)
        m_effect->dispatcher(m_effect, vst::effClose, 0, 0, nullptr, 0.0f);
    m_effect = nullptr;
}

bool TestHost::renewEffect()
{
    closeEffect();
    auto entry = reinterpret_cast<EntryPoint>(m_module.symbol("VSTPluginMain"));
    if (entry == nullptr) {
        m_error = "no module loaded with a VSTPluginMain";
        return false;
    }
    return open(entry);
}

void TestHost::clearCalls()
{
    // The lock is needed because callbacks can come from a processing thread while another thread
    // reads or clears the record.
    std::lock_guard<std::mutex> scope(m_callsLock);
    m_calls.clear();
}

int TestHost::countCalls(int32_t opcode) const
{
    std::lock_guard<std::mutex> scope(m_callsLock);
    int count = 0;
    for (const HostCall& call : m_calls)
        count += call.opcode == opcode ? 1 : 0;
    return count;
}

// Without an effect the answer is 0, so callers that test the result need no check of their own.
intptr_t TestHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return m_effect ? m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt) : 0;
}

void TestHost::resume()
{
    // The rate and block size go first, so that they are known when effMainsChanged switches the
    // effect on.
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(m_options.sampleRate));
    dispatch(vst::effSetBlockSize, 0, m_options.blockSize);
    dispatch(vst::effMainsChanged, 0, 1);
}

std::string TestHost::parameterText(int32_t opcode, int32_t index)
{
    // The call tells the effect no buffer size, so the buffer takes the longer vendor string
    // limit. It starts zeroed, so an effect that writes nothing gives an empty text.
    char text[vst::kMaxVendorStrLen + 1] = {};
    dispatch(opcode, index, 0, text);
    return text;
}

int32_t TestHost::findParameter(const std::string& name)
{
    for (int32_t i = 0; m_effect && i < m_effect->numParams; ++i) {
        if (sameText(parameterName(i), name))
            return i;
    }
    return -1;
}

std::string TestHost::parameterNames()
{
    std::string names;
    for (int32_t i = 0; m_effect && i < m_effect->numParams; ++i)
        names += (i > 0 ? ", " : "") + parameterName(i);
    return names;
}

// Asks for the text at position x through a vendor-specific call, without calling setParameter.
// The parameter's index travels in the value argument and x in opt; an answer other than 0xBEEF
// gives an empty text.
std::string TestHost::valueText(int32_t index, float x)
{
    char display[vst::kMaxParamStrLen + 8] = {};
    if (dispatch(vst::effVendorSpecific, 7, index, display, x) != 0xBEEF)
        return "";
    return display;
}

// A parameter counts as numeric when its texts at 0 and 1 both read as numbers. Ends shown as
// "-20.0" and "20.0" give -20, 20 and a tolerance of 0.05. A parameter that falls as x rises has
// its ends swapped, so low <= high holds for callers.
bool TestHost::numericRange(int32_t index, double& low, double& high, double& tolerance)
{
    const std::string first = valueText(index, 0.0f), last = valueText(index, 1.0f);
    if (!readNumber(first, low) || !readNumber(last, high))
        return false;
    tolerance = std::max(halfLastDigit(first), halfLastDigit(last));
    if (low > high)
        std::swap(low, high);
    return true;
}

void TestHost::switchTexts(int32_t index, std::vector<std::string>& texts, std::vector<float>& values)
{
    texts.clear();
    values.clear();
    // Samples 1001 positions and keeps the first x of each run of equal texts. If "Off" turns to
    // "On" at 0.5, the lists hold Off at 0 and On at 0.5. A text shown over less than a step can
    // be missed.
    for (int step = 0; step <= 1000; ++step) {
        const float x = static_cast<float>(step) / 1000.0f;
        const std::string text = valueText(index, x);
        if (!text.empty() && (texts.empty() || texts.back() != text)) {
            texts.push_back(text);
            values.push_back(x);
        }
    }
}

// Returns an empty string when the text is acceptable, otherwise the reason for the user.
// setParameterText relies on this for its check of the effect and the index.
std::string TestHost::parameterRefusal(int32_t index, const std::string& text)
{
    if (!m_effect || index < 0 || index >= m_effect->numParams)
        return "no such parameter";
    const std::string name = parameterName(index);
    double low = 0.0, high = 0.0, tolerance = 0.0;
    if (numericRange(index, low, high, tolerance)) {
        const std::string label = parameterLabel(index);
        const std::string range = name + " takes a number from " + valueText(index, 0.0f) + " to " +
                                  valueText(index, 1.0f) + (label.empty() ? "" : " " + label);
        double value = 0.0;
        if (!readTypedNumber(text, value))
            return range + "; \"" + text + "\" is not a number";
        // The ends are known only as displayed, so the tolerance admits what rounding hid: an
        // upper end shown as "0.33" lets 0.333 through, up to 0.335.
        if (value < low - tolerance || value > high + tolerance)
            return range + "; " + text + " is outside that range";
        return "";
    }
    std::vector<std::string> texts;
    std::vector<float> values;
    switchTexts(index, texts, values);
    std::string list;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (sameText(texts[i], text))
            return "";
        // Joins the choices as "A, B or C", the last one with "or".
        list += (i == 0 ? "" : i + 1 == texts.size() ? " or " : ", ") + texts[i];
    }
    return name + " takes " + list + "; \"" + text + "\" is none of them";
}

bool TestHost::setParameterText(int32_t index, const std::string& text)
{
    if (!parameterRefusal(index, text).empty())
        return false;
    double low = 0.0, high = 0.0, tolerance = 0.0;
    if (!numericRange(index, low, high, tolerance)) {
        std::vector<std::string> texts;
        std::vector<float> values;
        switchTexts(index, texts, values);
        for (size_t i = 0; i < texts.size(); ++i) {
            if (sameText(texts[i], text)) {
                m_effect->setParameter(m_effect, index, values[i]);
                return true;
            }
        }
        return false;
    }
    // The converter reads plain decimals only and answers a text it cannot read with the default:
    // it gets the typed number's plain form, and its answer must show that number again.
    double value = 0.0;
    if (!readTypedNumber(text, value))
        return false;
    char buffer[256] = {};
    copyText(buffer, plainDecimal(value), sizeof(buffer));
    // The buffer serves both ways: the typed number goes in, and the normalised position comes
    // back as text in its place.
    if (dispatch(vst::effVendorSpecific, 27, index, buffer) != 0xBEEF || buffer[0] == '\0')
        return false;
    float normalised = 0.0f;
    if (std::sscanf(buffer, "%f", &normalised) != 1)
        return false;
    const std::string shown = valueText(index, normalised);
    double reading = 0.0;
    // The display rounds to its last digit; the normalised answer carries six decimals.
    const double slack = halfLastDigit(shown) + 1e-4 * (high - low) + tolerance;
    // With a range of -20 to 20 and one decimal, the slack is 0.05 + 0.004 + 0.05 = 0.104. A typed
    // 3.14 shown as "3.1" is 0.04 off and passes; a default of "0.0" is refused before the
    // parameter is touched. The clamp compares a number just past an end with that end.
    if (!readNumber(shown, reading) || std::fabs(reading - std::clamp(value, low, high)) > slack)
        return false;
    m_effect->setParameter(m_effect, index, normalised);
    return true;
}

// Needs an open effect, as the pointer is not checked. The position advances after the block, so a
// time query made during it sees the block's first sample.
void TestHost::process(float** inputs, float** outputs, int32_t frames)
{
    m_effect->processReplacing(m_effect, inputs, outputs, frames);
    m_samplePosition += frames;
}

void TestHost::processDouble(double** inputs, double** outputs, int32_t frames)
{
    m_effect->processDoubleReplacing(m_effect, inputs, outputs, frames);
    m_samplePosition += frames;
}

intptr_t TestHost::callback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    TestHost* host = g_current;
    if (effect != nullptr) {
        // During the entry call a record may already be passed that no host has stored yet; the
        // search then finds nothing and g_current stays the answer.
        const auto owner = std::find_if(g_hosts.begin(), g_hosts.end(),
                                        [effect](const TestHost* each) { return each->m_effect == effect; });
        if (owner != g_hosts.end())
            host = *owner;
    }
    return host ? host->answer(effect, opcode, index, value, ptr, opt) : 0;
}

intptr_t TestHost::answer(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // Recorded before the answer is chosen, so calls that get 0 are counted too. The lock ends
    // with this block, so onCall may use countCalls or clearCalls without blocking on itself.
    if (m_options.recordCalls) {
        std::lock_guard<std::mutex> scope(m_callsLock);
        m_calls.push_back({effect != nullptr, opcode, index, value, opt});
    }
    if (m_options.onCall)
        m_options.onCall(opcode, index, value);
    if (m_options.answerOnlyVersion)
        return opcode == vst::audioMasterVersion ? m_options.version : 0;
    switch (opcode) {
    case vst::audioMasterVersion:
        return m_options.version;
    case vst::audioMasterGetVendorString:
        copyText(ptr, m_options.vendor, vst::kMaxVendorStrLen + 1);
        return 1;
    case vst::audioMasterGetProductString:
        copyText(ptr, m_options.product, vst::kMaxProductStrLen + 1);
        return 1;
    case vst::audioMasterGetCurrentProcessLevel:
        return m_options.offline ? vst::kProcessLevelOffline : m_options.onlineProcessLevel;
    case vst::audioMasterGetTime:
        if (!m_options.timeInfo)
            return 0;
        // The effect gets a pointer, so the record is a member that outlives the call; the next
        // time query overwrites it.
        m_time = {};
        m_time.samplePos = m_samplePosition;
        m_time.sampleRate = m_options.sampleRate;
        m_time.tempo = m_options.tempo;
        m_time.flags =
            vst::kVstTempoValid | vst::kVstTransportPlaying | (m_options.recording ? vst::kVstTransportRecording : 0);
        return reinterpret_cast<intptr_t>(&m_time);
    case vst::audioMasterIdle:
    case vst::audioMasterUpdateDisplay:
        return 1;
    case vst::audioMasterSizeWindow:
        // The effect passes the width in index and the height in value, both for the client area.
        m_frame.resize(index, static_cast<int>(value));
        return 1;
    default:
        return 0;
    }
}

bool TestHost::openEditor()
{
    return makeEditorFrame() && openEditorInFrame();
}

bool TestHost::makeEditorFrame()
{
    // The effect sets this pointer to a rectangle of its own, which is not freed here; the frame
    // takes its width and height, not its position.
    vst::ERect* rect = nullptr;
    if (m_effect == nullptr || dispatch(vst::effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr) {
        m_error = "the effect has no editor rectangle";
        return false;
    }
    if (!m_frame.create(rect->right - rect->left, rect->bottom - rect->top)) {
        m_error = "the editor frame could not be made (error " + std::to_string(m_frame.error()) + ")";
        return false;
    }
    return true;
}

bool TestHost::openEditorInFrame()
{
    m_editorOpen = dispatch(vst::effEditOpen, 0, 0, m_frame.handle()) != 0;
    if (!m_editorOpen) {
        m_error = "the effect did not open its editor";
        // A refused editor takes the frame with it, so no empty window stays behind.
        m_frame.destroy();
    }
    return m_editorOpen;
}

void TestHost::idleEditor()
{
    HostFrame::pump();
    // Tested after the pump, since a dispatched message may have led to the editor being closed.
    if (m_editorOpen)
        dispatch(vst::effEditIdle);
}

void TestHost::closeEditor()
{
    closeEditorInFrame();
    destroyEditorFrame();
}

void TestHost::closeEditorInFrame()
{
    // The effect removes its editor while the parent window still exists; closeEditor destroys the
    // frame only afterwards.
    if (m_editorOpen)
        dispatch(vst::effEditClose);
    m_editorOpen = false;
    // Dispatches what the closing left in the queue while the effect's code is still loaded.
    HostFrame::pump();
}

void TestHost::destroyEditorFrame()
{
    m_frame.destroy();
}

} // namespace qor::testhost
