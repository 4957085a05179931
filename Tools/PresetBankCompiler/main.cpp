// qorbank: turns the readable source of a preset bank into the compressed block that the module
// embeds. Usage: qorbank bank|list <source.txt> <output>
//   bank  an "abnk" block (the factory bank)
//   list  an "alst" block of a preset list holding that one bank (default preset lists)
// Exit code 0 on success; on failure the error lines go to stderr and no output file is left.
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioPresetBankSource.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int fail(qor::CErrorTrace* chain, const char* source)
{
    std::cerr << source << ":\n";
    for (int i = 0; i < chain->count(); ++i) {
        const qor::CString& line = chain->line(i);
        std::string text;
        for (int k = 0; k < line.length(); ++k)
            text.push_back(static_cast<char>(line.charAt(k)));
        std::cerr << "  " << text << "\n";
    }
    delete chain;
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::string(argv[1]) != "bank" && std::string(argv[1]) != "list")) {
        std::cerr << "usage: qorbank bank|list <source.txt> <output>\n";
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[2] << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    qor::CAudioPresetBank bank;
    if (qor::CErrorTrace* e = qor::CAudioPresetBankSource::parse(text.str(), bank))
        return fail(e, argv[2]);
    qor::CByteBuffer block;
    qor::CErrorTrace* e = std::string(argv[1]) == "bank" ? qor::CAudioPresetBankSource::compileBank(bank, block)
                                                         : qor::CAudioPresetBankSource::compileList(bank, block);
    if (e != nullptr)
        return fail(e, argv[2]);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(block.data()), block.size());
    out.close();
    if (!out) {
        std::remove(argv[3]);
        std::cerr << "cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
