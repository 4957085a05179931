// CAudioInterfaceInstance: the plug-in instance as the audio side of the editor link sees it. The
// host-independent instance implements it and hands itself to CAudioInterfaceBase::attach when it
// starts; in the other direction the instance calls the interface base's attach,
// sendClearClient (at its start and at every suspend of an active instance), sendIOChannelCounts
// (-1, whenever its configuration was marked changed) and sendSampleRate (-1, when the host's rate
// differs from the stored one).
//
// Host edit gestures: beginParamEdit and endParamEdit find the host parameter bound to param under
// the key (element << 8) | group and make the host's begin-edit (43) or end-edit (44) call for it;
// nothing when none is bound. The interface base ends a gesture with group = key & 255 and
// element = key >> 8 of the key its begin formed, so an implementation that recombines the two
// finds the same host parameter. beginParamEdit runs with the interface base's lock and param's
// lock held, endParamEdit with the interface base's lock held, both on the editor's thread: an
// implementation must not wait there for another thread that may hold either lock.
//
// Channel counts: the internal channel count and the group count are fixed when the instance is
// built and are read without a lock; the three I/O counts and the sample rate change with the
// host's configuration and an implementation reads each under its audio environment's lock.
//
// importChannelLabels runs on the editor's thread under the base connector's command lock.
#pragma once

#include <cstdint>

namespace qor {

class CAudioParam;

class CAudioInterfaceInstance {
public:
    virtual ~CAudioInterfaceInstance() = default;

    virtual void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
    virtual void endParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
    // Takes the host's channel names as the labels of the input channels when they differ, as one
    // undoable change.
    virtual void importChannelLabels() = 0;

    // "plugin-intchannel-count" and "plugin-group-count" of the instance.
    virtual int32_t internalChannelCount() const = 0;
    virtual int32_t groupCount() const = 0;
    // Inputs, outputs and the inputs set apart from the main inputs (0 in the VST binding).
    virtual void ioChannelCounts(int32_t& inputs, int32_t& outputs, int32_t& apartInputs) = 0;
    // The sample rate of the instance's audio environment, in hertz.
    virtual double sampleRate() = 0;
};

} // namespace qor
