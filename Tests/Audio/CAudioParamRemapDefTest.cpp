/*
 * Checks how a parameter remap definition turns its "orig" and "new" attributes and the text of
 * its "content" children into an ordered list of name pairs, or refuses them with a message. Each
 * table row goes through makeRemap, which runs the setup steps by hand so that the children exist
 * before initChilds reads them, and pairsOf then turns the result into plain text pairs to
 * compare. A refused row yields a null definition and a message, an accepted row a definition and
 * an empty message.
 */
#include "Audio/CAudioParamRemapDef.h"

#include "ParamDefinitionTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class CAudioParamRemapDefTest : public ParamDefinitionTest {
protected:
    // A remap definition with attributes and "content" children as the loader builds it: the
    // children are linked and made before the definition's initChilds.
    CAudioParamRemapDef* makeRemap(const char* name, const Attrs& attrs, const std::vector<const char*>& contents,
                                   std::string* failure)
    {
        // The record is held by pointer, so its address stays the same when the vector grows for a
        // later definition.
        records.emplace_back(std::make_unique<CObjectClass>());
        CAudioParamRemapDef::registerHandlers(records.back().get());
        CObject* def = CAudioParamRemapDef::create(records.back().get());
        EXPECT_EQ(nullptr, shared->linkChild(def, CString("audio:param-remap"), CString(name), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, def->setAttributeText(CString(key), CString(value), false));
        EXPECT_EQ(nullptr, def->init());
        EXPECT_EQ(nullptr, def->postInit());
        for (const char* value : contents)
            make<CObject>(def, "content", "", {{"value", value}});
        // A child of another tag is not read.
        make<CObject>(def, "core:object", "other", {{"value", "x=y"}});
        // Success must leave an empty text, because the table compares it with "" for the accepted
        // rows.
        failure->clear();
        if (CErrorTrace* chain = def->initChilds()) {
            *failure = takeMessage(chain);
            CObject::destroyTree(def);
            return nullptr;
        }
        return static_cast<CAudioParamRemapDef*>(def);
    }

    static Pairs pairsOf(const CAudioParamRemapDef* def)
    {
        Pairs out;
        for (int i = 0; i < def->remaps.count(); ++i)
            out.emplace_back(text8(def->remaps[i].origName), text8(def->remaps[i].newName));
        return out;
    }

    std::vector<std::unique_ptr<CObjectClass>> records;
};

TEST_F(CAudioParamRemapDefTest, PairsFromAttributesAndContents)
{
    // The attribute pair comes first, then the contents in order. A run of "=" counts as one, so
    // "c==d" gives c and d, and "orig" without "new" adds nothing. One bad token refuses the whole
    // definition: "a=b c=d=e" fails although a=b is sound, and the message quotes the full text.
    const struct {
        Attrs attrs;
        std::vector<const char*> contents;
        Pairs pairs;
        const char* message;
    } cases[] = {
        {{{"orig", "modDelay.time"}, {"new", "delay"}}, {}, {{"modDelay.time", "delay"}}, ""},
        {{},
         {"enable=^bypass-enable group-solo=^io-params.channel-group-solo"},
         {{"enable", "^bypass-enable"}, {"group-solo", "^io-params.channel-group-solo"}},
         ""},
        {{{"orig", "a"}, {"new", "b"}},
         {"  c==d   e=f ", "", "g=h"},
         {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}},
         ""},
        {{{"orig", "a"}}, {"c=d"}, {{"c", "d"}}, ""},
        {{}, {}, {}, "No remappings defined."},
        {{{"orig", ""}, {"new", ""}}, {""}, {}, "No remappings defined."},
        {{}, {"a=b c=d=e"}, {}, "Invalid remapping string 'a=b c=d=e' defined."},
        {{}, {"a= b"}, {}, "Invalid remapping string 'a= b' defined."},
        {{}, {"=b"}, {}, "Invalid remapping string '=b' defined."},
        {{}, {"a"}, {}, "Invalid remapping string 'a' defined."},
    };
    // Accepted definitions stay linked under the same parent, so each row gets a name of its own.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string name = "remap" + std::to_string(n++);
        std::string failure;
        CAudioParamRemapDef* def = makeRemap(name.c_str(), c.attrs, c.contents, &failure);
        EXPECT_EQ(c.message, failure);
        if (def != nullptr) {
            EXPECT_EQ(c.pairs, pairsOf(def));
        }
    }
}

} // namespace
} // namespace qor::test
