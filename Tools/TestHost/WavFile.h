// WAV files for the test host: reads RIFF/WAVE with PCM 16, 24 or 32 bits or 32-bit float samples
// (any channel count, taken as deinterleaved doubles in -1..1), writes 32-bit float. Every chunk
// length is checked against the bytes that remain; a file that does not parse gives an error text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor::testhost {

struct Audio {
    double sampleRate = 44100.0;
    std::vector<std::vector<double>> channels;
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Empty text on success. parseWav reads a whole file's bytes; name only labels its error texts.
std::string readWav(const std::string& path, Audio& out);
std::string parseWav(const uint8_t* bytes, size_t size, const std::string& name, Audio& out);
std::string writeWav(const std::string& path, const Audio& audio);

// Level of a channel in dB full scale (RMS; -inf for silence) and the correlation coefficient of
// two channels (0 when either is silent).
double rmsDb(const std::vector<double>& channel);
double correlation(const std::vector<double>& a, const std::vector<double>& b);

} // namespace qor::testhost
