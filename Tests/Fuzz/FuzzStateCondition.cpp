// The condition reader of the state switch (CStateSwitch::parseExpression), which reads the "if"
// texts of the editor description. The first byte chooses whether the switch has a default bridge
// (bit 0); the rest is one condition text, taken byte for byte and as UTF-8.
// An accepted text must give at least one group, each of at least one condition with at least one
// value; a refused one must say why. A record whose bridge names hold none of the grammar's own
// characters must read back the same from its canonical text.
#include "FuzzSupport.h"

#include "UI/Parameters/CStateSwitch.h"

#include <string>

namespace qor::fuzz {
namespace {

bool plainName(const CString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.length(); ++i) {
        const unsigned c = name.charAt(i);
        if (c == '=' || c == '|' || c == '&' || c == '[' || c == ']' || c == '!' || c == ' ' || c == '\t' ||
            c == '\r' || c == '\n')
            return false;
    }
    return true;
}

// The record as a condition text, and whether that text stands for it exactly.
bool canonical(const CStateSwitchData& record, CString& out)
{
    out = CString();
    for (int g = 0; g < record.groupCount(); ++g) {
        if (g > 0)
            out.appendC(" | ");
        const CStateSwitchItemArray& group = record.group(g);
        for (int i = 0; i < group.count(); ++i) {
            const CStateSwitchItem& item = group.item(i);
            if (!plainName(item.bridgeName))
                return false;
            if (i > 0)
                out.appendC(" & ");
            out.append(item.bridgeName);
            out.appendC("[");
            out.append(CString::fromInt(item.element));
            out.appendC(item.negated ? "] != " : "] == ");
            for (int v = 0; v < item.values.count(); ++v) {
                if (v > 0)
                    out.appendC(" ");
                out.append(CString::fromInt(item.values[v]));
            }
        }
    }
    return true;
}

bool sameRecords(const CStateSwitchData& a, const CStateSwitchData& b)
{
    if (a.groupCount() != b.groupCount())
        return false;
    for (int g = 0; g < a.groupCount(); ++g) {
        const CStateSwitchItemArray& ga = a.group(g);
        const CStateSwitchItemArray& gb = b.group(g);
        if (ga.count() != gb.count())
            return false;
        for (int i = 0; i < ga.count(); ++i) {
            const CStateSwitchItem& x = ga.item(i);
            const CStateSwitchItem& y = gb.item(i);
            if (!(x.bridgeName == y.bridgeName) || x.element != y.element || x.negated != y.negated ||
                x.values.count() != y.values.count())
                return false;
            for (int v = 0; v < x.values.count(); ++v) {
                if (x.values[v] != y.values[v])
                    return false;
            }
        }
    }
    return true;
}

void checkText(const CString& text, const CString& defaultBridge)
{
    CStateSwitchData record;
    CErrorTrace* chain = CStateSwitch::parseExpression(text, defaultBridge, record, nullptr, CString());
    if (chain != nullptr) {
        CString message;
        check(errorsToString(chain, message, false) && !message.isEmpty(), "a refused condition says why");
        return;
    }
    check(record.groupCount() > 0, "an accepted condition has a group");
    for (int g = 0; g < record.groupCount(); ++g) {
        const CStateSwitchItemArray& group = record.group(g);
        check(group.count() > 0, "an accepted group has a condition");
        for (int i = 0; i < group.count(); ++i)
            check(group.item(i).values.count() > 0, "an accepted condition has a value");
    }
    CString again;
    if (!canonical(record, again))
        return;
    CStateSwitchData reread;
    check(succeeded(CStateSwitch::parseExpression(again, CString(), reread, nullptr, CString())),
          "a canonical condition is accepted");
    check(sameRecords(record, reread), "a canonical condition reads back the same");
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    if (size == 0)
        return 0;
    const CString defaultBridge((data[0] & 1) != 0 ? "ui.default-bridge" : "");
    fuzz::checkText(fuzz::narrow(data + 1, size - 1), defaultBridge);
    const std::string terminated(reinterpret_cast<const char*>(data + 1), size - 1);
    CString decoded;
    decoded.assignUtf8(terminated.c_str());
    fuzz::checkText(decoded, defaultBridge);
    return 0;
}
