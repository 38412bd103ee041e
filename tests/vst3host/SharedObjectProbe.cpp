/*
 * Reads a shared object's dynamic symbols from the file's bytes without loading it. The whole file
 * goes into a FileImage, whose reads fail rather than run past the end. The ELF header must match
 * this process's class and byte order and be of type ET_DYN. The section headers are then walked
 * to the first SHT_DYNSYM section, whose sh_link section supplies the names. Each entry after the
 * reserved first one becomes a name, a binding and a defined flag. Any failure leaves an empty
 * vector and a reason in error.
 */
#include "SharedObjectProbe.h"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace Vst3Host
{
    namespace
    {
        // A bounds-checked view of the file's bytes.
        class FileImage
        {
        public:
            explicit FileImage (const juce::File& file) { file.loadFileAsData (data); }

            template <typename Record>
            bool read (size_t offset, Record& record) const
            {
                // Written as a subtraction so offset plus size cannot overflow: with 100 bytes,
                // offset 96 and an 8-byte record, 4 bytes remain and the read is refused.
                if (offset > data.getSize() || data.getSize() - offset < sizeof (Record))
                    return false;

                std::memcpy (&record, static_cast<const char*> (data.getData()) + offset, sizeof (Record));
                return true;
            }

            // The NUL-terminated string at `offset` inside the table [tableStart, tableStart + tableSize).
            juce::String stringAt (size_t tableStart, size_t tableSize, size_t offset) const
            {
                // A table outside the file or an offset outside the table yields an empty string.
                if (tableStart > data.getSize() || tableSize > data.getSize() - tableStart || offset >= tableSize)
                    return {};

                const auto* table = static_cast<const char*> (data.getData()) + tableStart;
                // The search stops at the end of the table, so a name without a terminating NUL
                // comes back empty rather than running into the following bytes.
                const auto* end = static_cast<const char*> (std::memchr (table + offset, 0, tableSize - offset));
                return end != nullptr ? juce::String (table + offset, static_cast<size_t> (end - (table + offset))) : juce::String();
            }

            size_t getSize() const noexcept { return data.getSize(); }

        private:
            juce::MemoryBlock data;
        };

        bool isNativeElf (const ElfW(Ehdr)& header)
        {
           #if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            constexpr unsigned char nativeByteOrder = ELFDATA2LSB;
           #else
            constexpr unsigned char nativeByteOrder = ELFDATA2MSB;
           #endif

            // Requiring the native section header size lets the native Shdr struct be read
            // directly at each index.
            return std::memcmp (header.e_ident, ELFMAG, SELFMAG) == 0
                && header.e_ident[EI_CLASS] == (sizeof (void*) == 8 ? ELFCLASS64 : ELFCLASS32)
                && header.e_ident[EI_DATA] == nativeByteOrder
                && header.e_type == ET_DYN
                && header.e_shentsize == sizeof (ElfW(Shdr));
        }
    } // namespace

    std::vector<DynamicSymbol> readDynamicSymbols (const juce::File& sharedObject, juce::String& error)
    {
        const FileImage image (sharedObject);
        ElfW(Ehdr) header {};

        if (! image.read (0, header) || ! isNativeElf (header))
        {
            error = sharedObject.getFullPathName() + " is not a shared object for this machine";
            return {};
        }

        const auto sectionHeader = [&] (size_t index, ElfW(Shdr)& section)
        {
            // An index at or past e_shnum fails, so a bad sh_link cannot reach beyond the section
            // header table.
            return index < header.e_shnum && image.read (header.e_shoff + index * sizeof (ElfW(Shdr)), section);
        };

        for (size_t index = 0; index < header.e_shnum; ++index)
        {
            ElfW(Shdr) symbols {}, names {};

            // An unreadable section header ends the walk and reports that there is no readable
            // table.
            if (! sectionHeader (index, symbols))
                break;

            if (symbols.sh_type != SHT_DYNSYM)
                continue;

            // An entry size other than the native Sym, or a name table that cannot be read, also
            // ends the search with the same message.
            if (symbols.sh_entsize != sizeof (ElfW(Sym)) || ! sectionHeader (symbols.sh_link, names))
                break;

            std::vector<DynamicSymbol> result;

            // Entry 0 is the reserved null symbol.
            for (size_t entry = 1; entry < symbols.sh_size / sizeof (ElfW(Sym)); ++entry)
            {
                ElfW(Sym) symbol {};

                if (! image.read (symbols.sh_offset + entry * sizeof (ElfW(Sym)), symbol))
                {
                    error = "the dynamic symbol table runs past the end of the file";
                    return {};
                }

                // The binding sits in the same bits of st_info in both ELF classes.
                result.push_back ({ image.stringAt (names.sh_offset, names.sh_size, symbol.st_name),
                                    static_cast<unsigned char> (ELF64_ST_BIND (symbol.st_info)),
                                    symbol.st_shndx != SHN_UNDEF });
            }

            // Only the first dynamic symbol section is returned.
            return result;
        }

        error = sharedObject.getFullPathName() + " has no readable dynamic symbol table";
        return {};
    }
} // namespace Vst3Host
