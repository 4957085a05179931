/*
 * Shows the text of one element of a parameter, lets the user type a new value and passes mouse
 * gestures on to an optional controller. init creates the parameter child and, on request, the
 * controller; the parameter itself arrives through onRegisterUIParam. initChilds then selects the
 * element, which sets the disabled state and the title. Parameter changes rewrite the title
 * through onUIParamChange, and typed text goes the other way through notifyTextChanged. With no
 * parameter at all, the view behaves as an editable text.
 */
#include "CReadOut.h"

#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CUIParamController.h"
#include "UI/View/EventArgs.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CReadOut";
const char kDefaultValue[] = "default-value";
const char kTitle[] = "title";

CErrorTrace* passUpReadOut(CErrorTrace* chain, int line, const CObject* readOut)
{
    return appendError(chain, CString(kSourcePath), line, readOut->fullName, g_emptyString);
}

} // namespace

CReadOut::~CReadOut() = default;

CObject* CReadOut::create(CObjectClass* record)
{
    auto* object = new CReadOut();
    object->classRecord = record;
    // Points into the record, which must outlive the read-out.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CReadOut::registerHandlers(CObjectClass* record)
{
    CTextView::registerHandlers(record);
    record->registerAttribute("element", QOR_ATTR_SETTER(CReadOut, attrElement, kSourcePath));
}

CErrorTrace* CReadOut::init()
{
    if (CErrorTrace* chain = CTextView::init())
        return passUpReadOut(chain, __LINE__, this);
    // Marks that no element is chosen yet, so that the first setElement, even with index 0,
    // differs from it and is carried out.
    element = -1;
    const CString bridgePath(getAttr(CString("bridge")));
    const CString selectorPath(getAttr(CString("group-selector")));
    const CString sharedPath(getAttr(CString("shared-attribute")));
    // Set before the early return below, because notifyTextChanged reads it whether or not a
    // parameter child is made.
    isSharedAttributeMode = !sharedPath.isEmpty();
    if (bridgePath.isEmpty() && sharedPath.isEmpty())
        return nullptr;
    CAttrMap arguments;
    arguments[CString("bridge")].setText(bridgePath);
    arguments[CString("group-selector")].setText(selectorPath);
    arguments[CString("shared-attribute")].setText(sharedPath);
    const CString sharedName(getAttr(CString("shared-attribute-name")));
    if (!sharedName.isEmpty()) {
        CString binding("{*/");
        binding.append(sharedPath);
        binding.appendC(" ");
        binding.append(sharedName);
        binding.appendC("}");
        arguments[CString("shared-attribute-value")].setText(binding);
    }
    // Needed only as the out argument; uiParam is filled by onRegisterUIParam, not from here.
    CUIParam* made = nullptr;
    // The factory's "ui:ui-param" serves when no template of that name is visible.
    if (CErrorTrace* chain = createChild(made, CString(getAttr(CString("ui-param-tag"))), CString("ui-param"), false,
                                         &arguments, nullptr))
        return passUpReadOut(chain, __LINE__, this);
    // Comes after the parameter child, which makeController looks up by name.
    if (getAttrBool("needs-ui-param-controller"))
        makeController();
    return nullptr;
}

void CReadOut::makeController()
{
    CObject* param = findChild(CString("ui-param"));
    CAttrMap arguments;
    // The controller is told its parameter by full name; if the child is not found, it gets an
    // empty text.
    arguments[CString("ui-param")].setText(param != nullptr ? param->fullName : CString());
    CObject* made = nullptr;
    if (CErrorTrace* chain = createChild(made, CString(getAttr(CString("ui-param-controller-tag"))),
                                         CString("ui-param-controller"), false, &arguments, nullptr)) {
        // A failure is logged and not passed up, so the read-out still initialises, with the
        // gestures skipping the null controller.
        logErrorsAndDelete(passUpReadOut(chain, __LINE__, this));
        return;
    }
    // Null as well when the template makes an object of another class.
    controller = dynamic_cast<CUIParamController*>(made);
}

CErrorTrace* CReadOut::onMousePress(CAttrMap& args)
{
    // The controller acts before the base class, here and in the other mouse handlers, so an error
    // from the base does not keep a drag from starting or ending.
    if (controller != nullptr)
        controller->startDrag(CUIParamController::MODE_RELATIVE, element, 1, nullptr);
    if (CErrorTrace* chain = CTextView::onMousePress(args))
        return passUpReadOut(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CReadOut::onMouseMove(CAttrMap& args)
{
    if (controller != nullptr)
        controller->drag(argBool(args, "is-shift"), false, true);
    if (CErrorTrace* chain = CTextView::onMouseMove(args))
        return passUpReadOut(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CReadOut::onMouseRelease(CAttrMap& args)
{
    if (controller != nullptr)
        controller->finishDrag();
    if (CErrorTrace* chain = CTextView::onMouseRelease(args))
        return passUpReadOut(chain, __LINE__, this);
    return nullptr;
}

// The release went elsewhere, or the read-out can no longer take it (disabled or its window
// blocked since the press): the controller's gesture ends as on a release, so that its edit is
// closed now rather than at the next press.
CErrorTrace* CReadOut::onMouseCancel()
{
    if (controller != nullptr)
        controller->finishDrag();
    if (CErrorTrace* chain = CTextView::onMouseCancel())
        return passUpReadOut(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CReadOut::onMouseWheel(CAttrMap& args)
{
    // The wheel needs no press before it: element and shift state go along with the call.
    if (controller != nullptr)
        controller->applyWheel(argDouble(args, "delta"), element, 1, argBool(args, "is-shift"));
    if (CErrorTrace* chain = CTextView::onMouseWheel(args))
        return passUpReadOut(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CReadOut::initChilds()
{
    if (CErrorTrace* chain = CTextView::initChilds())
        return passUpReadOut(chain, __LINE__, this);
    // Done here and not in init, because setElement does nothing until the parameter has
    // registered.
    if (CErrorTrace* chain = setElement(CString(getAttr(CString("element"))).toInt(0)))
        return passUpReadOut(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CReadOut::attrElement(CAttrValue& value)
{
    // A value that comes before the parameter has registered is dropped by setElement; initChilds
    // reads the attribute again.
    return setElement(value.getInt(0));
}

CErrorTrace* CReadOut::setElement(int32_t index)
{
    if (uiParam == nullptr || index == element)
        return nullptr;
    // Stored before the two calls below, since both read the member and not the argument.
    element = index;
    if (CErrorTrace* chain = applyActivity())
        return passUpReadOut(chain, __LINE__, this);
    if (CErrorTrace* chain = onUIParamChange(uiParam, 0, 0))
        return passUpReadOut(chain, __LINE__, this);
    return nullptr;
}

void CReadOut::onRegisterUIParam(CUIParam* param)
{
    // Only keeps the pointer, and the destructor does not delete it. Title and disabled state
    // follow with setElement.
    uiParam = param;
}

CErrorTrace* CReadOut::applyActivity()
{
    // Needs a non-null uiParam: setElement returns early without one, and updateEnabled accepts
    // only a non-null parameter equal to it.
    const bool active = uiParam->updateActivity();
    if (CErrorTrace* chain = setDisabled(element < 0 || !active))
        return passUpReadOut(chain, __LINE__, this);
    return nullptr;
}

void CReadOut::updateEnabled(CUIParam* param)
{
    // Notices about other parameters are ignored.
    if (param == nullptr || param != uiParam)
        return;
    // There is no return value to carry the chain, so it is logged and deleted here.
    logErrorsAndDelete(applyActivity());
}

CErrorTrace* CReadOut::onUIParamChange(CUIParam* param, int32_t, int32_t)
{
    // Emptied first, so that a missing parameter, no chosen element and an empty value text all
    // end at the default below.
    valueText = CString();
    if (element != -1 && param != nullptr)
        param->getValueText(element, valueText, -1, -1);
    if (valueText.isEmpty())
        valueText = CString(getAttr(CString(kDefaultValue)));
    if (CErrorTrace* chain = setAttributeText(CString(kTitle), valueText, true))
        return passUpReadOut(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CReadOut::notifyTextChanged()
{
    // Taken before the title is set, as that replaces what the user typed. Only the first
    // paragraph counts, and without a wrapper the text is empty.
    const CString committed(wrapper != nullptr ? wrapper->getParagraph(0)->text.trimmed() : CString());
    if (uiParam != nullptr) {
        CString current;
        uiParam->getValueText(element, current, -1, -1);
        current = current.trimmed();
        // Clearing the field asks for the default value instead of an empty one.
        const CString typed(committed.isEmpty() ? CString(getAttr(CString(kDefaultValue))) : committed);
        // Puts the parameter's present text back before the edit, so that the title does not keep
        // an entry the parameter refuses; an accepted value shows once onUIParamChange runs.
        if (CErrorTrace* chain = setAttributeText(CString(kTitle), current, true))
            return passUpReadOut(chain, __LINE__, this);
        // Both sides are trimmed when text was typed, so committing " 440 Hz " over "440 Hz" opens
        // no edit.
        if (!(typed == current)) {
            // The begin and end calls enclose the change and must stay paired.
            uiParam->beginEdit(false, -1, nullptr);
            uiParam->setValueFromText(element, typed);
            uiParam->endEdit();
        }
    } else if (!isSharedAttributeMode) {
        if (CErrorTrace* chain = setAttributeText(CString(kTitle), committed, true))
            return passUpReadOut(chain, __LINE__, this);
    }
    // Runs last, after the title and the parameter have been dealt with.
    if (CErrorTrace* chain = CTextView::notifyTextChanged())
        return passUpReadOut(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
