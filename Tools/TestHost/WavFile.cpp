/*
 * Turns WAV bytes into one vector of doubles per channel and back, and measures levels on such
 * vectors. Reading loads the whole file into memory, walks its chunks to find the format and the
 * samples, and decodes only once both are known. Writing builds the complete file in memory before
 * opening the target. The functions share no state, and failures come back as text.
 */
#include "WavFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qor::testhost {
namespace {

uint32_t le32(const uint8_t* p)
{
    // Each byte is widened to unsigned first: as a promoted int, a top byte of 0x80 or more would
    // be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Expects a width and kind parseWav has accepted, since whatever is not float, 16 or 24 bits is
// read as 32-bit PCM. Integers are divided by half their range, so -32768 gives exactly -1.0;
// floats pass unscaled and may exceed 1.
double sampleAt(const uint8_t* p, int bits, bool isFloat)
{
    if (isFloat) {
        float value;
        std::memcpy(&value, p, 4);
        return value;
    }
    if (bits == 16)
        return static_cast<int16_t>(le16(p)) / 32768.0;
    if (bits == 24) {
        // The three bytes fill the top of the word so that shifting back extends the sign: FF FF
        // FF becomes 0xFFFFFF00, then -1.
        int32_t value = static_cast<int32_t>(p[0] << 8 | p[1] << 16 | static_cast<uint32_t>(p[2]) << 24) >> 8;
        return value / 8388608.0;
    }
    return static_cast<int32_t>(le32(p)) / 2147483648.0;
}

} // namespace

std::string readWav(const std::string& path, Audio& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "cannot open " + path;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    return parseWav(bytes.data(), bytes.size(), path, out);
}

std::string parseWav(const uint8_t* bytes, size_t size, const std::string& path, Audio& out)
{
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return path + " is not a RIFF/WAVE file";

    int channels = 0, bits = 0, format = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    size_t pos = 12;
    // pos never exceeds size here, so the unsigned subtraction cannot wrap. Fewer than 8 trailing
    // bytes are ignored.
    while (size - pos >= 8) {
        const uint8_t* chunk = bytes + pos;
        const size_t length = le32(chunk + 4);
        if (length > size - pos - 8)
            return path + ": a chunk runs past the end of the file";
        if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            bits = le16(chunk + 22);
            if (format == 0xFFFE && length >= 40)
                format = le16(chunk + 32); // the sub-format's first two bytes
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Only remembered here, so the data chunk may precede the format chunk; with several,
            // the last one counts.
            data = chunk + 8;
            dataBytes = length;
        }
        // Chunks are padded to even length: a length of 5 advances 14 bytes. A missing final pad
        // byte puts pos one past size, hence the break.
        pos += 8 + length + (length & 1);
        if (pos > size)
            break;
    }
    const bool isFloat = format == 3 && bits == 32;
    const bool isPcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    if (channels <= 0 || rate == 0 || data == nullptr || !(isFloat || isPcm))
        return path + ": only PCM 16/24/32-bit and 32-bit float WAV files are read";
    const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
    // An incomplete last frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
    const size_t frames = dataBytes / frameBytes;
    out.sampleRate = rate;
    out.channels.assign(static_cast<size_t>(channels), std::vector<double>(frames));
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c)
            out.channels[c][f] = sampleAt(data + f * frameBytes + static_cast<size_t>(c) * (bits / 8), bits, isFloat);
    }
    return "";
}

// Every channel must be at least as long as the first, which sets the frame count. Samples beyond
// 1 are not clipped.
std::string writeWav(const std::string& path, const Audio& audio)
{
    const uint32_t channels = static_cast<uint32_t>(audio.channels.size());
    const uint32_t frames = static_cast<uint32_t>(audio.frames());
    const uint32_t dataBytes = frames * channels * 4;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts everything after this field: one stereo frame has 8 data bytes, giving 44 in a
    // 52-byte file.
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 3);
    put16(out, static_cast<uint16_t>(channels));
    put32(out, static_cast<uint32_t>(audio.sampleRate));
    put32(out, static_cast<uint32_t>(audio.sampleRate) * channels * 4);
    put16(out, static_cast<uint16_t>(channels * 4));
    put16(out, 32);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            const float value = static_cast<float>(audio.channels[c][f]);
            uint32_t word;
            std::memcpy(&word, &value, 4);
            put32(out, word);
        }
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return "cannot write " + path;
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose comes first in the condition so the file is closed even after a short write, and a
    // failed final flush is reported too.
    return std::fclose(file) == 0 && ok ? "" : "cannot write " + path;
}

// Uses 10 times the logarithm of the mean square, which equals 20 times that of the RMS: a sine of
// amplitude 0.5 gives about -9.03.
double rmsDb(const std::vector<double>& channel)
{
    double sum = 0.0;
    for (double v : channel)
        sum += v * v;
    if (channel.empty() || sum == 0.0)
        return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(sum / static_cast<double>(channel.size()));
}

// Compares the common length without subtracting means, so a constant offset affects the result. A
// channel against its inverse gives -1.
double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

} // namespace qor::testhost
