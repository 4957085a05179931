// WAV files the test host reads (`./build.sh run file.wav`): the input is a whole file. A file
// that parses gives channels of one length whose samples all came from inside the input.
#include "FuzzSupport.h"

#include "WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    testhost::Audio audio;
    if (!testhost::parseWav(data, size, "input", audio).empty())
        return 0;
    const size_t frames = audio.frames();
    for (const auto& channel : audio.channels)
        fuzz::check(channel.size() == frames, "every channel has the same length");
    fuzz::check(frames * audio.channels.size() * 2 <= size, "every sample came from the input's bytes");
    fuzz::check(audio.sampleRate > 0.0, "a parsed file has a sample rate");
    return 0;
}
