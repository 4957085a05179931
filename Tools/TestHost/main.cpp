// testhost: runs a VST 2.4 effect module over a WAV file or a built-in test signal and writes the
// processed WAV. Prints the effect's names, its reported latency, its parameters with their
// display texts, and the level and correlation of input and output as measured here.
//
//   testhost MODULE [--in FILE.wav] [--out FILE.wav] [--seconds S] [--rate HZ] [--block FRAMES]
//            [--double] [--offline] [--raw] [--host-version N] [--host-product TEXT] [--trace]
//            [--editor S [--live [--stop-file FILE] [--pump-begin MS] [--pump-automate MS]
//            [--pump-end MS] [--close-in-begin N] [--watch-on-timer] [--reopen-file FILE]
//            [--second-instance] [--action-file FILE]]]
//            [--editor-opens N]
//            [--idle S [--idle-editor] [--idle-audio]] [NAME=VALUE...]
//
// --editor S opens the effect's editor (in a frame window on Windows, without a parent natively)
// after the parameters are set, sends it idle calls for S seconds and closes it, before the run.
// With --live the editor stays open while the input, looped, runs through the switched-on effect
// in real time (one host block each block's duration) for S seconds, as in a host that plays: the
// frame's place on the screen is printed ("Editor: client area at X,Y"), then "Editor: live", then
// the program's name and each parameter whose display text changes meanwhile ("Program: NAME",
// "Parameter: NAME DISPLAY LABEL", 4 times a second) and the effect's begin edit, automate and end
// edit calls as the host hears them ("Edit: begin NAME at T", "Automate: NAME VALUE at T", "Edit: end
// NAME at T": VALUE the normalised value with six decimals, T the wall-clock time in seconds since
// 1970), every line as it happens; at the end every parameter's value ("Final: NAME VALUE DISPLAY
// LABEL"), the program's name ("Final program: NAME") and the count of each edit call ("Edit calls:
// begin B, automate A, end E"); no file is written. --stop-file FILE ends the live run early once
// FILE exists. The host runs the editor's messages inside its own calls as some hosts do: inside
// each begin edit, automate or end edit it dispatches every message of its thread for MS
// milliseconds before it answers (--pump-begin, --pump-automate, --pump-end; the audio, on the same
// thread, waits meanwhile); with --close-in-begin N it closes the editor as on its window's close
// (effEditClose, the frame destroyed) halfway through the pump of the N-th begin edit, prints
// "Editor: closed inside begin edit N" and pumps on. With --watch-on-timer the watched texts are
// read by a timer of the host's thread (WM_TIMER, 4 times a second) instead of its loop: as in a
// host whose windows run on timers, they are read, and printed, also while the effect runs a
// message loop of its own on that thread (a system dialog), which holds the host's loop and audio.
// --reopen-file FILE closes the editor (effEditClose) and opens it again in the same frame
// (effEditOpen) once FILE exists, as a host that keeps the effect's window while its user closes
// the editor and opens it again: checked by the same timer of the host's thread (also while a
// message loop of the effect's runs), the file is removed, and "Editor: reopened, client area at
// X,Y" (or "Editor: not reopened") is printed.
// --second-instance makes a second effect of the module in the same process and thread, as a host
// that holds two instances: its editor opens in a frame of its own below the first one's ("B:
// Editor: client area at X,Y"), gets the idle calls too, and its edit calls are printed as the
// first one's, after "B: " (its final values at the end too); its audio is not processed.
// --action-file FILE runs the host's own actions on its instances from the timer of its thread
// (inside whatever message loop runs on top: an effect's system dialog's, or the host's own message
// box) once FILE exists; FILE is read whole and removed (write it elsewhere and rename it into
// place), one action a line, an instance named A (the first, the default) or B: "close A" closes
// the editor (effEditClose) and keeps its frame, "close-window A" destroys the frame too (the user
// closed the window), "open A" opens the editor again (in a frame made where the last stood when
// there is none), "delete A" deletes the effect (the editor closed, effClose; the module stays
// loaded), "new A" makes a new effect from the module's entry point and opens its editor,
// "message" shows the host's own message box over its frame ("Save changes?", OK and Cancel),
// whose loop runs the timer on (the actions asked for meanwhile run inside it), "ask" the host's
// own question ("Save changes?", Yes and No) owned by the thread's active window, as a host asks with
// MessageBox(GetActiveWindow(), ...) (an effect's modal dialog when one is up; "Host: ask owned by
// "TITLE"" printed before it shows), whose loop runs the timer on too, "buttons" prints the buttons
// of the host's boxes that stand (", TEXT at X,Y; ..." after returned, each button's middle on the
// screen), and "ping" does nothing. Each action prints "Host: ACTION at T" before and "Host: ACTION
// returned at T" after it (an opened editor's ", client area at X,Y", the boxes' ", answered N": 1
// OK, 2 Cancel, 6 Yes, 7 No); a first instance deleted is not processed, and its final values read
// "Final: none, the effect was deleted".
// --editor-opens N opens and closes the editor N times in a row instead of the run and prints, for
// each time, the wall-clock and process CPU time in milliseconds of its steps: the host's frame,
// effEditOpen, the first message pump and idle call after it, effEditClose (with the messages it
// leaves) and the frame destroyed. The first line is the process's first open (what a
// host's user waits for the first time); nothing is written. A measuring aid: the times are
// printed, never judged.
// --idle S runs the host's idle loop instead of the run (IdleRun.h): 2 s to settle, then S seconds
// between the lines "Idle: begin" and "Idle: end", with the editor open (--idle-editor) and audio
// processed in real time on a thread of its own (--idle-audio); nothing is written. Tools/idle-cpu.sh
// measures the CPU time between the two lines.
// NAME=VALUE sets the parameter called NAME (in any case) from its display text VALUE
// ("DelayR=0.5"); a value the parameter does not take is refused before anything is processed. The
// built-in signal is a 440 Hz sine at -6 dBFS on the left and the same sine 0.5 ms later on the
// right. A mono input feeds both main inputs, as a mono track feeds a stereo insert; an input with
// more channels than the effect takes is refused.
//
// The output is what a host with delay compensation plays: the input's channels and length, the
// reported latency taken off the front and the tail run out with silence after the input (a mono
// input's output is the mean of the two main outputs). --raw writes every output channel as the
// effect gave it instead, latency included, as long as the input.
//
// Exit status: 0 done, 1 the module or a file failed, 2 a bad argument or parameter value (an input
// file that cannot be opened among them).
#include "HostFrame.h"
#include "IdleRun.h"
#include "ProcessTime.h"
#include "TestHost.h"
#include "WavFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace qor;
using namespace qor::testhost;

namespace {

struct Arguments {
    std::string module, in, out = "processed.wav";
    double seconds = 3.0;
    double editorSeconds = 0.0;
    double idleSeconds = 0.0;
    int editorOpens = 0;
    bool idleEditor = false, idleAudio = false;
    bool useDouble = false, trace = false, raw = false, live = false;
    std::string stopFile;
    int pumpBeginMs = 0, pumpAutomateMs = 0, pumpEndMs = 0, closeInBegin = 0;
    bool watchOnTimer = false;
    std::string reopenFile;
    bool secondInstance = false;
    std::string actionFile;
    std::vector<std::pair<std::string, std::string>> settings;
};

int usage(const char* problem)
{
    std::fprintf(stderr,
                 "testhost: %s\nusage: testhost MODULE [--in FILE.wav] [--out FILE.wav] [--seconds S] "
                 "[--rate HZ] [--block FRAMES] [--double] [--offline] [--raw] [--host-version N] "
                 "[--host-product TEXT] [--trace] [--editor S [--live [--stop-file FILE] [--pump-begin MS] "
                 "[--pump-automate MS] [--pump-end MS] [--close-in-begin N] [--watch-on-timer] [--reopen-file FILE] "
                 "[--second-instance] [--action-file FILE]]] "
                 "[--editor-opens N] "
                 "[--idle S [--idle-editor] [--idle-audio]] "
                 "[NAME=VALUE...]\n",
                 problem);
    return 2;
}

// The number an option's value gives: the whole text read as a finite number (a whole number when
// integral is set), else false.
bool optionNumber(const char* text, bool integral, double& out)
{
    char* end = nullptr;
    errno = 0;
    const double value = integral ? double(std::strtol(text, &end, 10)) : std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value))
        return false;
    if (integral && (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()))
        return false;
    out = value;
    return true;
}

Audio testSignal(double rate, double seconds)
{
    Audio audio;
    audio.sampleRate = rate;
    const size_t frames = static_cast<size_t>(rate * seconds);
    const double shift = 0.0005 * rate;
    const double pi = 3.14159265358979323846;
    audio.channels.assign(2, std::vector<double>(frames));
    for (size_t i = 0; i < frames; ++i) {
        audio.channels[0][i] = 0.5 * std::sin(2.0 * pi * 440.0 * static_cast<double>(i) / rate);
        const double late = static_cast<double>(i) - shift;
        audio.channels[1][i] = late < 0.0 ? 0.0 : 0.5 * std::sin(2.0 * pi * 440.0 * late / rate);
    }
    return audio;
}

void printLevels(const char* what, const Audio& audio)
{
    std::printf("%s:", what);
    for (size_t c = 0; c < audio.channels.size(); ++c)
        std::printf(" ch%zu %.2f dBFS", c + 1, rmsDb(audio.channels[c]));
    if (audio.channels.size() >= 2)
        std::printf(", correlation %.4f", correlation(audio.channels[0], audio.channels[1]));
    std::printf("\n");
}

// How far the output lies from the input as the effect was given it (in single precision unless
// double): the peak of each channel's difference, -inf dBFS where they are equal.
void printDifference(const Audio& input, const Audio& output, bool useDouble)
{
    std::printf("Output - input:");
    for (size_t c = 0; c < input.channels.size() && c < output.channels.size(); ++c) {
        double peak = 0.0;
        for (size_t i = 0; i < input.frames() && i < output.frames(); ++i) {
            const double given = useDouble ? input.channels[c][i] : static_cast<float>(input.channels[c][i]);
            peak = std::max(peak, std::fabs(output.channels[c][i] - given));
        }
        std::printf(" ch%zu peak %.2f dBFS", c + 1, 20.0 * std::log10(peak));
    }
    std::printf("\n");
}

// The input sample effect input c takes at frame i: a mono input feeds both main inputs; past the
// input's end (the tail) silence.
double inputSample(const Audio& input, size_t c, size_t i)
{
    if (i >= input.frames())
        return 0.0;
    if (input.channels.size() == 1)
        return c < 2 ? input.channels[0][i] : 0.0;
    return c < input.channels.size() ? input.channels[c][i] : 0.0;
}

// One host block's input and output channels in both precisions, with the pointer arrays the
// process calls take.
struct BlockBuffers {
    BlockBuffers(size_t inCount, size_t outCount, int32_t block)
        : inF(inCount, std::vector<float>(block)), outF(outCount, std::vector<float>(block)),
          inD(inCount, std::vector<double>(block)), outD(outCount, std::vector<double>(block)), inPF(inCount),
          outPF(outCount), inPD(inCount), outPD(outCount)
    {
        for (size_t c = 0; c < inCount; ++c) {
            inPF[c] = inF[c].data();
            inPD[c] = inD[c].data();
        }
        for (size_t c = 0; c < outCount; ++c) {
            outPF[c] = outF[c].data();
            outPD[c] = outD[c].data();
        }
    }
    std::vector<std::vector<float>> inF, outF;
    std::vector<std::vector<double>> inD, outD;
    std::vector<float*> inPF, outPF;
    std::vector<double*> inPD, outPD;
};

// Runs the effect over input in host blocks; returns the output channels. Raw: every output as
// the effect gave it over the input's length. Otherwise the input's channels and length, the
// first `latency` frames dropped and as many frames of silence run after the input.
Audio run(TestHost& host, const Audio& input, bool useDouble, bool raw)
{
    vst::AEffect* effect = host.effect();
    const int32_t block = host.options().blockSize;
    const size_t frames = input.frames();
    const size_t latency = raw || effect->initialDelay <= 0 ? 0 : static_cast<size_t>(effect->initialDelay);
    const size_t total = frames + latency;
    const size_t inCount = static_cast<size_t>(effect->numInputs);
    const size_t outCount = static_cast<size_t>(effect->numOutputs);
    Audio played;
    played.sampleRate = input.sampleRate;
    played.channels.assign(outCount, std::vector<double>(frames));
    BlockBuffers buffers(inCount, outCount, block);
    auto& [inF, outF, inD, outD, inPF, outPF, inPD, outPD] = buffers;
    const bool showProgress = frames > static_cast<size_t>(input.sampleRate * 30.0);
    size_t nextProgress = 0;
    for (size_t done = 0; done < total;) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), total - done));
        for (size_t c = 0; c < inCount; ++c) {
            for (int32_t i = 0; i < n; ++i) {
                const double v = inputSample(input, c, done + i);
                inF[c][i] = static_cast<float>(v);
                inD[c][i] = v;
            }
        }
        if (useDouble)
            host.processDouble(inPD.data(), outPD.data(), n);
        else
            host.process(inPF.data(), outPF.data(), n);
        for (size_t c = 0; c < outCount; ++c) {
            for (int32_t i = 0; i < n; ++i) {
                if (done + i >= latency)
                    played.channels[c][done + i - latency] = useDouble ? outD[c][i] : outF[c][i];
            }
        }
        done += static_cast<size_t>(n);
        if (showProgress && (done >= nextProgress || done == total)) {
            std::fprintf(stderr, "\rprocessed %.1f of %.1f s", std::min(done, frames) / input.sampleRate,
                         frames / input.sampleRate);
            nextProgress = done + static_cast<size_t>(input.sampleRate * 10.0);
        }
    }
    if (showProgress)
        std::fprintf(stderr, "\n");
    if (raw)
        return played;
    Audio output;
    output.sampleRate = input.sampleRate;
    output.channels.assign(input.channels.size(), std::vector<double>(frames));
    for (size_t c = 0; c < output.channels.size() && c < outCount; ++c)
        output.channels[c] = played.channels[c];
    if (output.channels.size() == 1 && outCount >= 2) {
        for (size_t i = 0; i < frames; ++i)
            output.channels[0][i] = 0.5 * (played.channels[0][i] + played.channels[1][i]);
    }
    return output;
}

// Opens the editor, idles it about 30 times a second for the given time and closes it.
bool showEditor(TestHost& host, double seconds)
{
    if (!host.openEditor()) {
        std::fprintf(stderr, "testhost: %s\n", host.error().c_str());
        return false;
    }
    vst::ERect* rect = nullptr;
    host.dispatch(vst::effEditGetRect, 0, 0, &rect);
    std::printf("Editor: open, %d x %d\n", rect ? rect->right - rect->left : 0, rect ? rect->bottom - rect->top : 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int idles = 0;
    while (std::chrono::steady_clock::now() < end) {
        host.idleEditor();
        ++idles;
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    host.closeEditor();
    std::printf("Editor: closed after %d idle calls\n", idles);
    return true;
}

// A step's wall-clock and process CPU time, from begin() to the call of end().
struct StepTime {
    std::chrono::steady_clock::time_point wallAtBegin;
    double cpuAtBegin = 0.0;
    double wallMs = 0.0, cpuMs = 0.0;
    void begin()
    {
        cpuAtBegin = processCpuSeconds();
        wallAtBegin = std::chrono::steady_clock::now();
    }
    void end()
    {
        wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallAtBegin).count();
        cpuMs = (processCpuSeconds() - cpuAtBegin) * 1e3;
    }
};

// Opens and closes the editor the given number of times, printing each time's steps.
bool timeEditorOpens(TestHost& host, int times)
{
    std::printf("Editor opens (ms, wall / cpu): frame, effEditOpen, first messages and idle, effEditClose, frame "
                "destroyed\n");
    for (int i = 1; i <= times; ++i) {
        StepTime frame, open, first, close, unframe;
        frame.begin();
        bool made = host.makeEditorFrame();
        frame.end();
        open.begin();
        made = made && host.openEditorInFrame();
        open.end();
        if (!made) {
            std::fprintf(stderr, "testhost: %s\n", host.error().c_str());
            return false;
        }
        first.begin();
        host.idleEditor();
        first.end();
        close.begin();
        host.closeEditorInFrame();
        close.end();
        unframe.begin();
        host.destroyEditorFrame();
        unframe.end();
        std::printf("Editor open %d: frame %.2f / %.2f, effEditOpen %.2f / %.2f, first messages and idle %.2f / "
                    "%.2f, effEditClose %.2f / %.2f, frame destroyed %.2f / %.2f\n",
                    i, frame.wallMs, frame.cpuMs, open.wallMs, open.cpuMs, first.wallMs, first.cpuMs, close.wallMs,
                    close.cpuMs, unframe.wallMs, unframe.cpuMs);
    }
    return true;
}

// What a user of a host would watch while it plays: the program's name and every parameter's
// display text and label.
struct Watched {
    std::string program;
    std::vector<std::string> parameters;
};

Watched watch(TestHost& host)
{
    Watched now;
    char name[vst::kMaxProgNameLen + 1] = {};
    host.dispatch(vst::effGetProgramName, 0, 0, name);
    now.program = name;
    for (int32_t i = 0; i < host.effect()->numParams; ++i)
        now.parameters.push_back(host.parameterDisplay(i) + " " + host.parameterLabel(i));
    return now;
}

// Prints what changed since before (all of it when first is set); flushed at once, since a
// reader waits for these lines while the process runs.
void printChanges(TestHost& host, const Watched& before, const Watched& now, bool first)
{
    if (first || now.program != before.program)
        std::printf("Program: %s\n", now.program.c_str());
    for (size_t i = 0; i < now.parameters.size(); ++i) {
        if (!first && now.parameters[i] != before.parameters[i])
            std::printf("Parameter: %s %s\n", host.parameterName(static_cast<int32_t>(i)).c_str(),
                        now.parameters[i].c_str());
    }
    std::fflush(stdout);
}

// What the live host does inside the effect's edit calls: it prints each as it hears it, then runs
// the editor's messages for the option's milliseconds, closing the editor in the begin edit the
// options name.
struct PumpingHost {
    TestHost& host;
    const Arguments& args;
    std::vector<std::string> names;
    int begins = 0;
    // Put before each line: "B: " for the second instance's calls.
    const char* prefix = "";

    void heard(int32_t opcode, int32_t index)
    {
        const bool begin = opcode == vst::audioMasterBeginEdit, end = opcode == vst::audioMasterEndEdit;
        if (!begin && !end && opcode != vst::audioMasterAutomate)
            return;
        char number[16];
        std::snprintf(number, sizeof(number), "#%d", static_cast<int>(index));
        const char* name = index >= 0 && static_cast<size_t>(index) < names.size() ? names[index].c_str() : number;
        const double at = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        if (begin || end) {
            std::printf("%sEdit: %s %s at %.3f\n", prefix, begin ? "begin" : "end", name, at);
        } else {
            // The call just recorded: one thread drives the live host, the audio included.
            const double value = host.calls().empty() ? 0.0 : static_cast<double>(host.calls().back().opt);
            std::printf("%sAutomate: %s %.6f at %.3f\n", prefix, name, value, at);
        }
        std::fflush(stdout);
        if (!begin) {
            HostFrame::pumpFor(end ? args.pumpEndMs : args.pumpAutomateMs);
            return;
        }
        ++begins;
        if (begins != args.closeInBegin) {
            HostFrame::pumpFor(args.pumpBeginMs);
            return;
        }
        HostFrame::pumpFor(args.pumpBeginMs / 2);
        host.closeEditor();
        std::printf("Editor: closed inside begin edit %d\n", begins);
        std::fflush(stdout);
        HostFrame::pumpFor(args.pumpBeginMs - args.pumpBeginMs / 2);
    }
};

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The host's own actions on its instances (--action-file), run from the timer of its thread, so
// inside whatever message loop is on top: the host's, a pump, an effect's dialog's or the host's own
// message box. Each prints "Host: ACTION at T" before it and "Host: ACTION returned at T" after it
// (T the wall-clock time in seconds since 1970), an editor opened with its client area's place.
struct HostActions {
    // A and B, B null without a second instance; where each one's frame stood, for a frame made again.
    TestHost* instances[2] = {};
    int frameX[2] = {}, frameY[2] = {};
    bool placed[2] = {};

    void remember(int which)
    {
        int x = 0, y = 0, w = 0, h = 0;
        if (instances[which]->editorFrame().outerRect(x, y, w, h)) {
            frameX[which] = x;
            frameY[which] = y;
            placed[which] = true;
        }
    }
    // The editor opened in the instance's frame, the frame made first (where it stood) when there is none.
    bool openEditor(int which)
    {
        TestHost& host = *instances[which];
        if (host.editorFrame().handle() == nullptr && !host.makeEditorFrame())
            return false;
        if (placed[which])
            host.editorFrame().moveTo(frameX[which], frameY[which]);
        return host.openEditorInFrame();
    }
    // Runs one action; busy is the timer's guard against running inside itself, let go while the
    // message box runs its loop, so that the actions asked for meanwhile run inside it.
    void run(const std::string& line, bool& busy)
    {
        char verb[32] = {}, name[8] = {};
        const int fields = std::sscanf(line.c_str(), "%31s %7s", verb, name);
        if (fields < 1)
            return;
        const std::string action = verb;
        const int which = fields == 2 && name[0] == 'B' ? 1 : 0;
        TestHost* host = instances[which];
        std::printf("Host: %s at %.3f\n", line.c_str(), wallSeconds());
        std::fflush(stdout);
        std::string result;
        if (host == nullptr) {
            result = ", no such instance";
        } else if (action == "close" || action == "close-window") {
            // The editor closed as the host's user closes it; close-window takes its frame too.
            remember(which);
            host->closeEditorInFrame();
            if (action == "close-window")
                host->destroyEditorFrame();
        } else if (action == "open") {
            if (host->effect() == nullptr || host->isEditorOpen() || !openEditor(which))
                result = ", not opened";
        } else if (action == "delete") {
            remember(which);
            host->closeEffect();
        } else if (action == "new") {
            if (host->renewEffect()) {
                host->resume();
                if (!openEditor(which))
                    result = ", its editor not opened";
            } else {
                result = ", not made: " + host->error();
            }
        } else if (action == "message") {
            // Over A's frame, or B's when A has none.
            const HostFrame& over = instances[0]->editorFrame().handle() != nullptr || instances[1] == nullptr
                                        ? instances[0]->editorFrame()
                                        : instances[1]->editorFrame();
            busy = false;
            const int answer = HostFrame::showMessageBox(over.handle(), "Save changes?");
            busy = true;
            result = ", answered " + std::to_string(answer);
        } else if (action == "ask") {
            std::string title;
            void* owner = HostFrame::activeWindow(&title);
            std::printf("Host: ask owned by \"%s\"\n", owner != nullptr ? title.c_str() : "(no window)");
            std::fflush(stdout);
            busy = false;
            const int answer = HostFrame::showMessageBox(owner, "Save changes?", HostFrame::BoxButtons::YesNo);
            busy = true;
            result = ", answered " + std::to_string(answer);
        } else if (action == "buttons") {
            result = ", " + HostFrame::boxButtons();
        } else if (action != "ping") {
            result = ", not an action";
        }
        int x = 0, y = 0;
        if ((action == "open" || action == "new") && host != nullptr && host->isEditorOpen() &&
            host->editorFrame().clientOrigin(x, y))
            result += ", client area at " + std::to_string(x) + "," + std::to_string(y);
        std::printf("Host: %s returned at %.3f%s\n", line.c_str(), wallSeconds(), result.c_str());
        std::fflush(stdout);
    }
    // The action file's lines run in order once it is there; the file is read whole and removed
    // first (its writer renames it into place).
    void runFile(const std::string& path, bool& busy)
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            return;
        std::vector<std::string> lines;
        char text[256];
        while (std::fgets(text, sizeof(text), file) != nullptr) {
            std::string line = text;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (!line.empty())
                lines.push_back(line);
        }
        std::fclose(file);
        std::remove(path.c_str());
        for (const std::string& line : lines)
            run(line, busy);
    }
};

// What the host does from a timer of its thread, once at a time (the effect's calls made there could
// dispatch the thread's messages, the timer's among them): the watched texts read and printed as
// they change (--watch-on-timer), the editor closed and opened again once the reopen file is
// there (--reopen-file), and the actions of the action file run (--action-file).
struct TimerWatch {
    TestHost& host;
    const Arguments& args;
    Watched watched;
    HostActions& actions;
    bool busy = false;

    static void tick(void* data)
    {
        auto* self = static_cast<TimerWatch*>(data);
        if (self->busy)
            return;
        self->busy = true;
        if (self->args.watchOnTimer && self->host.effect() != nullptr) {
            const Watched current = watch(self->host);
            printChanges(self->host, self->watched, current, false);
            self->watched = current;
        }
        if (!self->args.reopenFile.empty() && std::remove(self->args.reopenFile.c_str()) == 0)
            self->reopen();
        if (!self->args.actionFile.empty())
            self->actions.runFile(self->args.actionFile, self->busy);
        self->busy = false;
    }
    void reopen()
    {
        host.closeEditorInFrame();
        int x = 0, y = 0;
        if (host.openEditorInFrame() && host.editorFrame().clientOrigin(x, y))
            std::printf("Editor: reopened, client area at %d,%d\n", x, y);
        else
            std::printf("Editor: not reopened\n");
        std::fflush(stdout);
    }
};

// Every parameter's value, the program's name and the count of each edit call, as the run ends,
// each line after the prefix.
void printFinal(TestHost& host, const char* prefix)
{
    vst::AEffect* effect = host.effect();
    if (effect == nullptr) {
        std::printf("%sFinal: none, the effect was deleted\n", prefix);
        return;
    }
    for (int32_t i = 0; i < effect->numParams; ++i) {
        std::printf("%sFinal: %s %.6f %s %s\n", prefix, host.parameterName(i).c_str(),
                    static_cast<double>(effect->getParameter(effect, i)), host.parameterDisplay(i).c_str(),
                    host.parameterLabel(i).c_str());
    }
    char name[vst::kMaxProgNameLen + 1] = {};
    host.dispatch(vst::effGetProgramName, 0, 0, name);
    std::printf("%sFinal program: %s\n", prefix, name);
    std::printf("%sEdit calls: begin %d, automate %d, end %d\n", prefix, host.countCalls(vst::audioMasterBeginEdit),
                host.countCalls(vst::audioMasterAutomate), host.countCalls(vst::audioMasterEndEdit));
}

// The editor open while the looped input runs through the switched-on effect in real time: a host
// block whenever its time has come (a late host catches up by at most one block, as a host's
// audio thread that missed its turn drops it), the editor's idle call about 30 times a second, the
// watched texts and the edit calls 4 times a second.
bool liveEditor(TestHost& host, const Audio& input, const Arguments& args)
{
    using Clock = std::chrono::steady_clock;
    PumpingHost pumping{host, args, {}};
    for (int32_t i = 0; i < host.effect()->numParams; ++i)
        pumping.names.push_back(host.parameterName(i));
    host.options().onCall = [&pumping](int32_t opcode, int32_t index, intptr_t) { pumping.heard(opcode, index); };
    host.resume();
    if (!host.openEditor()) {
        std::fprintf(stderr, "testhost: %s\n", host.error().c_str());
        return false;
    }
    vst::ERect* rect = nullptr;
    host.dispatch(vst::effEditGetRect, 0, 0, &rect);
    std::printf("Editor: open, %d x %d\n", rect ? rect->right - rect->left : 0, rect ? rect->bottom - rect->top : 0);
    int x = 0, y = 0;
    if (host.editorFrame().clientOrigin(x, y))
        std::printf("Editor: client area at %d,%d\n", x, y);
    HostActions actions;
    actions.instances[0] = &host;
    actions.remember(0);
    // The second instance: the same module's second effect on this thread, its editor in a frame of
    // its own below the first one's, its edit calls heard as the first's, each line after "B: ".
    std::unique_ptr<TestHost> second;
    std::unique_ptr<PumpingHost> pumpingSecond;
    if (args.secondInstance) {
        HostOptions options = host.options();
        options.onCall = nullptr;
        second = std::make_unique<TestHost>(options);
        if (!second->open(args.module) || !second->makeEditorFrame()) {
            std::fprintf(stderr, "testhost: the second instance: %s\n", second->error().c_str());
            return false;
        }
        int ax = 0, ay = 0, aw = 0, ah = 0;
        if (host.editorFrame().outerRect(ax, ay, aw, ah))
            second->editorFrame().moveTo(ax, ay + ah + 8);
        pumpingSecond = std::make_unique<PumpingHost>(PumpingHost{*second, args, pumping.names, 0, "B: "});
        second->options().onCall = [heard = pumpingSecond.get()](int32_t opcode, int32_t index, intptr_t) {
            heard->heard(opcode, index);
        };
        second->resume();
        if (!second->openEditorInFrame()) {
            std::fprintf(stderr, "testhost: the second instance: %s\n", second->error().c_str());
            return false;
        }
        rect = nullptr;
        second->dispatch(vst::effEditGetRect, 0, 0, &rect);
        std::printf("B: Editor: open, %d x %d\n", rect ? rect->right - rect->left : 0,
                    rect ? rect->bottom - rect->top : 0);
        if (second->editorFrame().clientOrigin(x, y))
            std::printf("B: Editor: client area at %d,%d\n", x, y);
        actions.instances[1] = second.get();
        actions.remember(1);
    }
    vst::AEffect* effect = host.effect();
    const int32_t block = host.options().blockSize;
    const size_t inCount = static_cast<size_t>(effect->numInputs);
    const size_t outCount = static_cast<size_t>(effect->numOutputs);
    BlockBuffers buffers(inCount, outCount, block);
    auto& [inF, outF, inD, outD, inPF, outPF, inPD, outPD] = buffers;
    const auto blockTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(block) / host.options().sampleRate));
    const auto idleTime = std::chrono::milliseconds(33);
    const auto watchTime = std::chrono::milliseconds(250);
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(args.editorSeconds));
    auto nextBlock = start, nextIdle = start, nextWatch = start;
    Watched watched = watch(host);
    printChanges(host, watched, watched, true);
    TimerWatch timerWatch{host, args, watched, actions};
    if (args.watchOnTimer || !args.reopenFile.empty() || !args.actionFile.empty())
        HostFrame::startTimer(static_cast<int>(watchTime.count()), &TimerWatch::tick, &timerWatch);
    std::printf("Editor: live\n");
    std::fflush(stdout);
    size_t position = 0;
    const size_t frames = input.frames();
    int idles = 0;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        // The first instance's effect deleted (--action-file) is not processed until a new one is made.
        if (now >= nextBlock && host.effect() == nullptr)
            nextBlock = now + blockTime;
        if (now >= nextBlock) {
            for (size_t c = 0; c < inCount; ++c) {
                for (int32_t i = 0; i < block; ++i) {
                    const double v = frames == 0 ? 0.0 : inputSample(input, c, (position + i) % frames);
                    inF[c][i] = static_cast<float>(v);
                    inD[c][i] = v;
                }
            }
            if (args.useDouble)
                host.processDouble(inPD.data(), outPD.data(), block);
            else
                host.process(inPF.data(), outPF.data(), block);
            position = frames == 0 ? 0 : (position + static_cast<size_t>(block)) % frames;
            nextBlock = std::max(nextBlock + blockTime, now - blockTime);
        }
        if (now >= nextIdle) {
            host.idleEditor();
            if (second)
                second->idleEditor();
            ++idles;
            nextIdle = now + idleTime;
        }
        if (now >= nextWatch) {
            if (!args.watchOnTimer && host.effect() != nullptr) {
                const Watched current = watch(host);
                printChanges(host, watched, current, false);
                watched = current;
            }
            nextWatch = now + watchTime;
            if (!args.stopFile.empty()) {
                if (std::FILE* stop = std::fopen(args.stopFile.c_str(), "rb")) {
                    std::fclose(stop);
                    break;
                }
            }
        }
        std::this_thread::sleep_until(std::min({nextBlock, nextIdle, nextWatch, end}));
    }
    HostFrame::stopTimer();
    host.closeEditor();
    host.suspend();
    host.options().onCall = nullptr;
    std::printf("Editor: closed after %d idle calls\n", idles);
    printFinal(host, "");
    if (second) {
        second->closeEditor();
        second->suspend();
        second->options().onCall = nullptr;
        printFinal(*second, "B: ");
        second->close();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Line by line, so that what was printed survives however the process ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Arguments args;
    HostOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        double number = 0.0;
        const bool whole = a == "--block" || a == "--host-version" || a == "--editor-opens" || a == "--pump-begin" ||
                           a == "--pump-automate" || a == "--pump-end" || a == "--close-in-begin";
        const bool numeric = whole || a == "--seconds" || a == "--rate" || a == "--editor" || a == "--idle";
        if (numeric && hasValue) {
            if (!optionNumber(argv[i + 1], whole, number))
                return usage((a + " takes a number, not \"" + argv[i + 1] + "\"").c_str());
            ++i; // the value is read
        }
        if (a == "--in" && hasValue)
            args.in = argv[++i];
        else if (a == "--out" && hasValue)
            args.out = argv[++i];
        else if (a == "--seconds" && hasValue)
            args.seconds = number;
        else if (a == "--rate" && hasValue)
            options.sampleRate = number;
        else if (a == "--block" && hasValue)
            options.blockSize = int(number);
        else if (a == "--host-version" && hasValue)
            options.version = int(number);
        else if (a == "--host-product" && hasValue)
            options.product = argv[++i];
        else if (a == "--double")
            args.useDouble = true;
        else if (a == "--offline")
            options.offline = true;
        else if (a == "--raw")
            args.raw = true;
        else if (a == "--trace")
            args.trace = true;
        else if (a == "--live")
            args.live = true;
        else if (a == "--editor" && hasValue)
            args.editorSeconds = number;
        else if (a == "--idle" && hasValue)
            args.idleSeconds = number;
        else if (a == "--editor-opens" && hasValue)
            args.editorOpens = int(number);
        else if (a == "--stop-file" && hasValue)
            args.stopFile = argv[++i];
        else if (a == "--pump-begin" && hasValue)
            args.pumpBeginMs = int(number);
        else if (a == "--pump-automate" && hasValue)
            args.pumpAutomateMs = int(number);
        else if (a == "--pump-end" && hasValue)
            args.pumpEndMs = int(number);
        else if (a == "--close-in-begin" && hasValue)
            args.closeInBegin = int(number);
        else if (a == "--watch-on-timer")
            args.watchOnTimer = true;
        else if (a == "--reopen-file" && hasValue)
            args.reopenFile = argv[++i];
        else if (a == "--second-instance")
            args.secondInstance = true;
        else if (a == "--action-file" && hasValue)
            args.actionFile = argv[++i];
        else if (a == "--idle-editor")
            args.idleEditor = true;
        else if (a == "--idle-audio")
            args.idleAudio = true;
        else if (a.size() > 2 && a.compare(0, 2, "--") == 0)
            return usage(("unknown option " + a).c_str());
        else if (args.module.empty())
            args.module = a;
        else if (a.find('=') != std::string::npos)
            args.settings.emplace_back(a.substr(0, a.find('=')), a.substr(a.find('=') + 1));
        else
            return usage(("not NAME=VALUE: " + a).c_str());
    }
    if (args.module.empty())
        return usage("no module given");
    if (options.blockSize <= 0 || !(options.sampleRate > 0.0) || !(args.seconds > 0.0))
        return usage("block size, rate and seconds must be positive");
    if (!(args.editorSeconds >= 0.0))
        return usage("the editor's seconds must not be negative");
    if (args.live && !(args.editorSeconds > 0.0))
        return usage("--live needs --editor with its seconds");
    if (args.editorOpens < 0)
        return usage("the editor's opens must not be negative");
    if (args.pumpBeginMs < 0 || args.pumpAutomateMs < 0 || args.pumpEndMs < 0 || args.closeInBegin < 0)
        return usage("the pumps' milliseconds and the begin edit that closes the editor must not be negative");
    const bool pumps = args.pumpBeginMs > 0 || args.pumpAutomateMs > 0 || args.pumpEndMs > 0 || args.closeInBegin > 0;
    if (!args.live && (pumps || !args.stopFile.empty()))
        return usage("--stop-file, --pump-begin, --pump-automate, --pump-end and --close-in-begin need --live");
    if (!args.live &&
        (args.watchOnTimer || !args.reopenFile.empty() || args.secondInstance || !args.actionFile.empty()))
        return usage("--watch-on-timer, --reopen-file, --second-instance and --action-file need --live");

    Audio input;
    if (!args.in.empty()) {
        // A file that is not there is a bad argument; one that is there and fails to read, a failed file.
        std::FILE* probe = std::fopen(args.in.c_str(), "rb");
        if (probe == nullptr) {
            std::fprintf(stderr, "testhost: cannot open %s\n", args.in.c_str());
            return 2;
        }
        std::fclose(probe);
        const std::string problem = readWav(args.in, input);
        if (!problem.empty()) {
            std::fprintf(stderr, "testhost: %s\n", problem.c_str());
            return 1;
        }
        options.sampleRate = input.sampleRate;
    } else {
        input = testSignal(options.sampleRate, args.seconds);
    }

    // A long idle run with audio would keep a record of every callback of the process thread.
    if (args.idleSeconds > 0.0)
        options.recordCalls = false;
    TestHost host(options);
    if (!host.open(args.module)) {
        std::fprintf(stderr, "testhost: %s: %s\n", args.module.c_str(), host.error().c_str());
        return 1;
    }
    char name[65] = {}, vendor[65] = {};
    host.dispatch(vst::effGetEffectName, 0, 0, name);
    host.dispatch(vst::effGetVendorString, 0, 0, vendor);
    const intptr_t version = host.dispatch(vst::effGetVendorVersion);
    vst::AEffect* effect = host.effect();
    std::printf("Effect: %s by %s, version %d.%d.%d, %d in / %d out, %d programs, %d parameters\n", name, vendor,
                static_cast<int>(version >> 16 & 0xFF), static_cast<int>(version >> 8 & 0xFF),
                static_cast<int>(version & 0xFF), effect->numInputs, effect->numOutputs, effect->numPrograms,
                effect->numParams);

    // Every setting and the input's channels are checked before anything is processed.
    if (input.channels.size() > static_cast<size_t>(effect->numInputs)) {
        std::fprintf(
            stderr,
            "testhost: %s has %zu channels, more than the effect's %d inputs: it takes files of 1 to %d channels\n",
            args.in.c_str(), input.channels.size(), effect->numInputs, effect->numInputs);
        return 1;
    }
    for (const auto& [key, value] : args.settings) {
        const int32_t index = host.findParameter(key);
        if (index < 0) {
            std::fprintf(stderr, "testhost: no parameter named %s; the parameters are %s\n", key.c_str(),
                         host.parameterNames().c_str());
            return 2;
        }
        const std::string refusal = host.parameterRefusal(index, value);
        if (!refusal.empty()) {
            std::fprintf(stderr, "testhost: %s\n", refusal.c_str());
            return 2;
        }
        if (!host.setParameterText(index, value)) {
            std::fprintf(stderr, "testhost: %s does not take the value \"%s\"\n", key.c_str(), value.c_str());
            return 2;
        }
    }

    if (args.editorOpens > 0) {
        const bool timed = timeEditorOpens(host, args.editorOpens);
        host.close();
        return timed ? 0 : 1;
    }
    if (args.live) {
        const bool shown = liveEditor(host, input, args);
        host.close();
        return shown ? 0 : 1;
    }
    if (args.editorSeconds > 0.0 && !showEditor(host, args.editorSeconds))
        return 1;
    if (args.idleSeconds > 0.0)
        return runIdle(host, input, 2.0, args.idleSeconds, args.idleEditor, args.idleAudio);

    host.resume();
    std::printf("Latency: %d frames (%.3f ms at %.0f Hz)%s\n", effect->initialDelay,
                1000.0 * effect->initialDelay / options.sampleRate, options.sampleRate,
                args.raw || effect->initialDelay <= 0 ? "" : ", compensated in the output");
    std::printf("Input: %s, %zu frames, %zu channels\n", args.in.empty() ? "built-in test signal" : args.in.c_str(),
                input.frames(), input.channels.size());
    const Audio output = run(host, input, args.useDouble, args.raw);
    host.suspend();

    std::printf("Parameters:\n");
    for (int32_t i = 0; i < effect->numParams; ++i) {
        std::printf("  %-8s %s %s\n", host.parameterName(i).c_str(), host.parameterDisplay(i).c_str(),
                    host.parameterLabel(i).c_str());
    }
    printLevels("Input level", input);
    printLevels("Output level", output);
    if (!args.raw)
        printDifference(input, output, args.useDouble);
    if (args.trace) {
        std::map<int32_t, int> counts;
        for (const HostCall& call : host.calls())
            ++counts[call.opcode];
        std::printf("Host callbacks (opcode: count):");
        for (const auto& [opcode, count] : counts)
            std::printf(" %d: %d", opcode, count);
        std::printf("\n");
    }
    host.close();

    const std::string problem = writeWav(args.out, output);
    if (!problem.empty()) {
        std::fprintf(stderr, "testhost: %s\n", problem.c_str());
        return 1;
    }
    std::printf("Written: %s\n", args.out.c_str());
    return 0;
}
