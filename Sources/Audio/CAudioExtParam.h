// CAudioExtParam ("audio:ext-param"): one value of one audio parameter, the element elementIndex
// of the group groupIndex, exposed to the host as a normalised number with a name of 1 to 7
// characters, a unit label and display texts. Its index for the host is its position in the host
// parameter list (CAudioExtParamList); the plug-in instance sets hostIndex and hostBridge.
//
// The host's side: setNormalizedValue (set parameter), normalizedValue (get parameter, read without
// a lock), extName, getLabel, getCurrentValueText, getValueText and parseNormalizedValue. Texts go
// into the host's buffers through copyToHostBuffer, which never writes past the buffer.
//
// Values from the host are checked at the boundary: a value that is not finite is ignored, and
// others are clamped to 0..1, so the parameter never leaves its range through a host parameter.
//
// Changes made elsewhere (editor, presets, programs, undo, definitions) reach the host parameter as
// notifications of the collector's bridge base (its bridge part is attached under the parameter).
// When such a change moves the normalised value, the host is told through hostBridge once the
// outermost parameter lock scope has left the lock (CAudioParamLock::addDeferredCall), at most once
// per scope, with the last value. Changes the host made through this host parameter are not
// reported back. Until hostBridge is set nothing is reported.
//
// Every conversion uses the parameter's first converter with component 0; a parameter without a
// definition (or a definition without converters) reads as not defined: sets do nothing, texts
// are empty and a parsed text gives 0.5. Host parameters serve parameters of element size 1.
//
// Threading: setNormalizedValue and the text operations run on the host's threads under the
// parameter's lock; onNotify runs under it inside CAudioParam::setValues. normalizedValue is written
// under the lock and read by the host without one. hostBridge and hostIndex are written once,
// before the host uses the instance.
#pragma once

#include "Core/CBridge.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <atomic>
#include <cstdint>

namespace qor {

class CAudioExtParamHostBridge;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamConverter;

class CAudioExtParam : public CObject, public CBridge {
public:
    static constexpr const char* kTag = "audio:ext-param";
    // Host parameter names hold at most this many characters.
    static constexpr int kMaxNameLength = 7;

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioExtParam() = default;
    // Detaches the bridge part first, so that no notification runs while the object goes away.
    ~CAudioExtParam() override;

    // CObject::init, then: normalizedValue 0 and hostBridge null; "param-collector" must name a
    // CAudioParamCollector (object lookup messages); "ext-name" must hold 1 to 7 characters
    // ("Externalized parameter name '%1' is too long"); "element-index" and "group" as integers;
    // the parameter of "param-name" from the collector (made when absent); the bridge part attached
    // under it; and, when the parameter is defined, the normalised value of its current value.
    [[nodiscard]] CErrorTrace* init() override;
    // Detaches the bridge part, then CObject::uninit.
    void uninit() override;

    // The host sets the value (see above for the boundary). Nothing when the parameter is not
    // defined or the (clamped) value equals normalizedValue; otherwise the value is cached, turned
    // into the parameter's value and applied to element elementIndex of group groupIndex with this
    // host parameter as the source, without undo, queued for the next block.
    void setNormalizedValue(double x);
    // The first converter's unit label; empty while not defined.
    CString getLabel();
    // The normalised value of a display text (not clamped); a text that does not parse gives the
    // normalised value of the shared row's value at elementIndex; 0.5 while not defined.
    double parseNormalizedValue(const CString& text);
    // The host's display text of a normalised value; empty while not defined.
    CString getValueText(double x);
    // getValueText of normalizedValue.
    CString getCurrentValueText();

    // The bridge part's notification (a CAudioParamNotification); see above.
    void onNotify(const CBridgeNotification* record) override;

    // Copies at most maxCharacters characters of text into a host buffer of bufferSize bytes, then
    // a terminating zero, never more than bufferSize bytes in all (nothing for a buffer of no
    // bytes). Characters above 255 become '?'. Returns the number of characters copied.
    static int32_t copyToHostBuffer(const CString& text, char* buffer, int32_t bufferSize,
                                    int32_t maxCharacters = kMaxNameLength);

    int32_t groupIndex = 0;
    int32_t elementIndex = 0;
    CString extName;
    CAudioParamCollector* paramCollector = nullptr; // not owned
    CAudioParam* audioParam = nullptr;              // not owned
    int32_t hostIndex = 0;
    CAudioExtParamHostBridge* hostBridge = nullptr; // not owned
    // The last value the host set or the last value computed from the parameter.
    std::atomic<double> normalizedValue{0.0};

private:
    // The first converter while the parameter is defined, else null. The parameter's lock is held.
    const CAudioParamConverter* converter() const;
    // The parameter's value at (groupIndex, elementIndex). The parameter's lock is held.
    double currentElementValue() const;
    // The source pointer of the changes this host parameter makes.
    void* sourceId() { return static_cast<CObject*>(this); }
};

} // namespace qor
