/*
 * Ties a filter module to its generator array and to the parameters the designs read. The bound
 * copies and the name map share one numbering, set up by bind, so a name leads to an index and the
 * index to a value. Lookup failures are logged and leave the array null, which the modules test
 * before they build.
 */
#include "CModFilterGenParams.h"

#include "CAudioModule.h"
#include "CAudioProcessTerminalBase.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"

namespace qor {

const CString CModFilterGenParams::kGenArrayAttr(CString::ConstantTag{}, "gen-array");

namespace {

void logArrayNotFound(const CString& attrText, const CString& processName)
{
    CString attr(attrText);
    attr.toNarrow();
    CString process(processName);
    process.toNarrow();
    const CString* arguments[] = {&attr, &process};
    logLine(CString("The 'gen-array' '%1' not found in '%2'.").format(arguments, 2));
}

bool isSkipped(const CString& name, std::initializer_list<const char*> skipped)
{
    for (const char* text : skipped) {
        if (name.equals(text))
            return true;
    }
    return false;
}

} // namespace

void CModFilterGenParams::bind(CAudioModule& module, std::initializer_list<const char*> skipped)
{
    CAudioProcessDefBase* definition = module.definition;
    if (definition == nullptr)
        return;
    generators = nullptr;
    // A returned chain means failure; it is logged and deleted here, and the pointer is cleared
    // again in case the lookup had set it.
    if (CErrorTrace* chain = definition->findObjectByAttr(generators, kGenArrayAttr, false)) {
        logErrors(chain);
        delete chain;
        generators = nullptr;
    }
    if (generators == nullptr)
        logArrayNotFound(definition->getAttr(kGenArrayAttr), *module.processName);

    for (auto& node : definition->paramAllocs) {
        const CString& name = node.value->paramName;
        if (isSkipped(name, skipped))
            continue;
        // The index is taken before the append, so it equals the copy's position. Skipped
        // allocations use up no index: with key 0 skipped, keys 4 and 5 become 0 and 1.
        names.findOrInsert(name)->value = copies.count();
        CAudioParamCopy* copy = nullptr;
        module.process->getModuleParam(node.key, &copy);
        copies.append(copy);
        // Keys index the paramChanged array directly, so one outside its range must not be
        // written.
        if (node.key >= 0 && node.key < CAudioModule::kMaxKeys)
            module.paramChanged[node.key] = &changed;
    }
}

bool CModFilterGenParams::hasAllValues() const
{
    // Without generator parameters the loop finds nothing missing and the answer is true.
    for (const CAudioParamCopy* copy : copies) {
        if (copy == nullptr || !copy->storage.isDefined())
            return false;
    }
    return true;
}

double CModFilterGenParams::value(const CAudioModule& module, int32_t i, int32_t offset) const
{
    return CAudioProcessBase::readParamValue(copies[i], module.group, module.element + offset, 0.0);
}

int32_t CModFilterGenParams::indexOf(const CString& name) const
{
    const auto* node = names.find(name);
    return node != nullptr ? static_cast<int32_t>(node->value) : -1;
}

} // namespace qor
