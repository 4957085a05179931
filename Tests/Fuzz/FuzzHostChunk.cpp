// Host state chunks (CHostChunk::read): the first input byte chooses a preset chunk (odd) or a
// bank chunk (even), the rest is the chunk a host hands back. A master registry with three
// storable parameters takes it. A chunk refused before the registry applies it (its compressed
// block does not read) must leave every parameter as it was; an accepted
// chunk must leave the state writable again as a chunk that reads back to the same values.
#include "FuzzTree.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Plugin/CHostChunk.h"

#include "Core/CByteBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CObjectClass.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace qor;

// Raw pointers into one object tree under root. Nothing here destroys that tree, so they stay
// usable from one input to the next. The order of params is the order in which values() reports,
// so two snapshots can be compared entry by entry.
struct Instance {
    CObject* root = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParamRegistry* registry = nullptr;
    std::vector<CAudioParam*> params;
};

// Links the child first, then sets its attributes, and starts it last, so that it starts with its
// place in the tree and its attributes already set. Any step that fails ends in a failed check, so
// a caller gets back only a started object.
CObject* addChild(CObject* parent, CObject* child, const char* tag, const char* name,
                  const std::vector<std::pair<const char*, const char*>>& attrs)
{
    fuzz::check(fuzz::succeeded(parent->linkChild(child, CString(tag), CString(name), nullptr)), "a child links");
    for (const auto& [key, value] : attrs)
        fuzz::check(fuzz::succeeded(child->setAttributeText(CString(key), CString(value), false)), "an attribute");
    fuzz::check(fuzz::finishObject(child), "a fixture object starts");
    return child;
}

// The tree is built on the first call and shared by all later inputs. Parameter values therefore
// carry over from one input to the next, and a test must compare with a snapshot taken at its own
// start, not with the defaults.
Instance& instance()
{
    static Instance made = [] {
        // Static, because the objects created from these records outlive this lambda.
        static CObjectClass plainClass, envClass, collectorClass, undoClass, registryClass;
        CObject::registerHandlers(&plainClass);
        CAudioEnv::registerHandlers(&envClass);
        CAudioParamCollector::registerHandlers(&collectorClass);
        CAudioParamUndo::registerHandlers(&undoClass);
        CAudioParamRegistry::registerHandlers(&registryClass);
        Instance out;
        out.root = fuzz::makeRoot();
        CObject* plugin = addChild(out.root, CObject::create(&plainClass), "core:object", "plugin", {});
        addChild(plugin, CAudioEnv::create(&envClass), "audio:audio-env", "audio-env", {{"viz-fps", "30"}});
        out.collector = static_cast<CAudioParamCollector*>(
            addChild(plugin, CAudioParamCollector::create(&collectorClass), "audio:param-collector", "param-collector",
                     {{"env", "^audio-env"}}));
        // The undo object bears the name "interface-base" because the registry's "param-undo"
        // attribute below refers to it as "^interface-base"; the two must change together.
        addChild(plugin, CAudioParamUndo::create(&undoClass), "audio:param-undo", "interface-base",
                 {{"param-collector", "^param-collector"}, {"undo-count-max", "4"}});
        out.registry = static_cast<CAudioParamRegistry*>(addChild(plugin, CAudioParamRegistry::create(&registryClass),
                                                                  "audio:param-registry", "param-registry",
                                                                  {{"hierarchy", "plugin.modMain"},
                                                                   {"is-master", "1"},
                                                                   {"id", "4934"},
                                                                   {"param-collector", "^param-collector"},
                                                                   {"param-undo", "^interface-base"},
                                                                   {"preset-naming", "Master preset"}}));
        // Each name begins with "plugin.modMain", the registry's "hierarchy" value. Each parameter
        // gets one element and one default row holding 0.0, so it has a single value to compare.
        for (const char* name : {"plugin.modMain.delay", "plugin.modMain.phase", "plugin.modMain.gain"}) {
            CAudioParamInfo definition;
            definition.name = name;
            definition.format.elementSize = 1;
            definition.format.dataType = CAudioParamFormat::kFloat;
            definition.isStorable = true;
            definition.setDefaultRowCount(1);
            const double zero = 0.0;
            definition.defaultRows.at(0)->assign(&zero, 1);
            CAudioParam* param = out.collector->getParam(CString(name));
            param->define(definition, nullptr, CAudioParamChangeContext());
            out.params.push_back(param);
        }
        // Comes last, when the registry and all three parameters exist.
        out.collector->attachParamsToRegistries();
        return out;
    }();
    return made;
}

std::vector<double> values(const Instance& at)
{
    std::vector<double> out;
    // Indexes 0, 0 reach the whole parameter, as each is defined with one element and one row.
    for (CAudioParam* param : at.params)
        out.push_back(param->currentValue(0, 0));
    return out;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    // Compares bits, not numbers: a NaN equals the same NaN, which == would deny, while 0.0 and
    // -0.0 differ. The size test comes first so that memcmp stays within both vectors.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Whether the chunk's compressed block reads (the step before the registry applies the record).
bool blockReads(const uint8_t* data, size_t size, bool preset)
{
    // Also keeps the subtraction below from wrapping around, as size is unsigned. A chunk of
    // exactly kHeaderBytes has no block and counts as unreadable.
    if (size <= CHostChunk::kHeaderBytes)
        return false;
    CMemoryReader in(data + CHostChunk::kHeaderBytes, static_cast<int32_t>(size - CHostChunk::kHeaderBytes));
    CByteBuffer record;
    return fuzz::succeeded(in.readCompressedData(record, preset ? kTagPreset : kTagBank));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte must exist to choose the kind. The upper bound of 1 MiB (1048576 bytes) keeps
    // the casts to int32_t exact. A size of 1 passes and gives an empty chunk.
    if (size == 0 || size > (1u << 20))
        return 0;
    Instance& at = instance();
    const bool preset = (data[0] & 1) != 0;
    const std::vector<double> before = values(at);
    if (!fuzz::succeeded(CHostChunk::read(*at.registry, preset, data + 1, static_cast<int32_t>(size - 1)))) {
        // If the block does read, the refusal may have come while the record was being applied, so
        // nothing is claimed about the values then.
        if (!blockReads(data + 1, size - 1, preset))
            fuzz::check(sameBits(values(at), before), "a chunk whose block does not read changes no parameter");
        return 0;
    }
    // Taken after the first read, so the round trip is measured against what the registry
    // accepted, not against the input's bytes.
    const std::vector<double> taken = values(at);
    CByteBuffer again;
    fuzz::check(fuzz::succeeded(CHostChunk::write(*at.registry, preset, again)), "the state writes as a chunk");
    fuzz::check(fuzz::succeeded(CHostChunk::read(*at.registry, preset, again.data(), again.size())),
                "a written chunk reads back");
    fuzz::check(sameBits(values(at), taken), "a written chunk restores the same values");
    return 0;
}
