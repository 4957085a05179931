// AEffEditor: the editor side of a VST 2.4 effect as the dispatcher reaches it (effEditGetRect,
// effEditOpen, effEditClose, effEditIdle, the key and knob-mode calls, and the mouse wheel of the
// vendor-specific 'stCA'/'Whee' call). This base does nothing and answers 0; an effect without an
// editor object answers the same through its dispatcher. The effect owns its editor and deletes it.
//
// It keeps the effect it belongs to and the parent window of the last open call (null until the
// first); isOpen is true from the first open on, as hosts of this interface expect.
//
// Threading: the host's editor thread.
#pragma once

#include "VstInterface.h"

#include <cstdint>

namespace qor {

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : m_effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    AudioEffect* getEffect() const { return m_effect; }
    bool isOpen() const { return m_systemWindow != nullptr; }

    // rect receives a pointer to the editor's rectangle, valid while the editor lives.
    virtual bool getRect(vst::ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    virtual bool open(void* parentWindow) { return false; }
    virtual void close() {}
    virtual void idle() {}
    // Key codes as the host gives them: character, virtual key, modifiers; true when taken.
    virtual bool onKeyDown(int32_t character, intptr_t virtualKey, float modifiers) { return false; }
    virtual bool onKeyUp(int32_t character, intptr_t virtualKey, float modifiers) { return false; }
    virtual bool setKnobMode(intptr_t mode) { return false; }
    // The host's mouse wheel (distance in notches); the answer's low byte goes back to the host.
    virtual int32_t onWheel(float distance) { return 0; }

protected:
    AudioEffect* m_effect;
    void* m_systemWindow = nullptr;
};

} // namespace qor
