// Bank sources (CAudioPresetBankSource::parse, what qorbank compiles): the input is a source text.
// A source that parses compiles to an "abnk" block and an "alst" list block, and the bank the
// module reads from the block must hold the parsed bank's texts and entries.
#include "FuzzSupport.h"

#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioPresetBankSource.h"

#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    CAudioPresetBank bank;
    if (!fuzz::succeeded(CAudioPresetBankSource::parse(std::string(data, data + size), bank)))
        return 0;
    CByteBuffer block;
    fuzz::check(fuzz::succeeded(CAudioPresetBankSource::compileBank(bank, block)), "a parsed bank compiles");
    CMemoryReader in(block.data(), block.size());
    CByteBuffer body;
    fuzz::check(fuzz::succeeded(in.readCompressedData(body, kTagBank)), "a compiled bank block reads");
    CMemoryReader bodyIn(body.data(), body.size());
    CAudioPresetBank back;
    fuzz::check(fuzz::succeeded(back.read(bodyIn)), "a compiled bank reads");
    fuzz::check(fuzz::saved(back) == fuzz::saved(bank), "the module reads the bank the source holds");
    fuzz::check(fuzz::succeeded(CAudioPresetBankSource::compileList(bank, block)), "a parsed bank compiles as a list");
    return 0;
}
