// CAudioEnv ("audio:audio-env"): what every part of one instance's audio side must agree on: the
// host's sample rate and block size, whether the host has processing running, the latency at the
// graph's output, the running audio time of the instance and the frame rate of visualisation data.
// One per instance, the child "audio-env" of its "plugin" object; the collectors find it through
// their "env" attribute.
//
// The fields are read and written directly by their users. lock guards isActive, the parameter
// collector's pending change list and the instance's channel configuration; it is taken only around
// a few field accesses, never across a process call. time, outputLatency and vizFps belong to the
// thread that processes the audio. time only grows.
#pragma once

#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class CObjectClass;

class CAudioEnv : public CObject {
public:
    static constexpr const char* kTag = "audio:audio-env";

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioEnv() = default;
    ~CAudioEnv() override = default;

    // CObject::init, then vizFps from "viz-fps" (0 when absent or not a number).
    [[nodiscard]] CErrorTrace* init() override;
    // Sets or clears isActive under lock (the instance at resume and suspend).
    void setActive(bool active);

    CCriticalSection lock;
    uint8_t isActive = 0;
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    int32_t outputLatency = 0;
    double vizFps = 0.0;
    double time = 0.0;
};

} // namespace qor
