/*
 * Tests PEImage against this program's own mapped image and kernel32, and tests PEImageAsData
 * against copies of the executable file read into memory. Small callbacks collect what each
 * enumeration reports into the container or counter passed as the cookie. Later tests patch or
 * truncate those copies to check two things: the file reader refuses bad input, and it agrees with
 * the loaded image on good input. WalkEverything runs every walk and lookup on one image, and
 * WalkPatched applies one patch to a fresh copy before calling it.
 */
#include "base/win/pe_image.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"

// The descriptor of version.dll's delay imports in this program, made by
// the build's delay-import libraries (cmake/delay_load.cmake).
extern "C" const IMAGE_DELAYLOAD_DESCRIPTOR
    __DELAY_IMPORT_DESCRIPTOR_libversion_a;

namespace base {
namespace win {
namespace {

// Reads the file in 64 KiB chunks. An unopenable file yields an empty vector, which the callers'
// size or magic assertions then reject.
std::vector<char> ReadOwnExecutable() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::vector<char> data;
  FILE* file = _wfopen(path, L"rb");
  if (!file) return data;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
    data.insert(data.end(), buffer, buffer + n);
  fclose(file);
  return data;
}

// Inserts "module!name", or "module!ordinal" in decimal when the import has no name, so ordinal 5
// from KERNEL32.dll becomes "KERNEL32.dll!5". The set drops duplicates, and returning true keeps
// the walk going.
bool CollectImport(const PEImage&, LPCSTR module, DWORD ordinal, LPCSTR name,
                   DWORD, PIMAGE_THUNK_DATA, PVOID cookie) {
  static_cast<std::set<std::string>*>(cookie)->insert(
      std::string(module) + "!" + (name ? name : std::to_string(ordinal)));
  return true;
}

// WalkEverything shares one int among all three counters, so there only the walks' return values
// matter.
bool CountSection(const PEImage&, PIMAGE_SECTION_HEADER, PVOID, DWORD,
                  PVOID cookie) {
  ++*static_cast<int*>(cookie);
  return true;
}

bool CountExport(const PEImage&, DWORD, DWORD, LPCSTR, PVOID, LPCSTR,
                 PVOID cookie) {
  ++*static_cast<int*>(cookie);
  return true;
}

bool CountReloc(const PEImage&, WORD, PVOID, PVOID cookie) {
  ++*static_cast<int*>(cookie);
  return true;
}

// Returning false stops the walk after one section, and EnumSections then reports false.
bool StopAtFirstSection(const PEImage&, PIMAGE_SECTION_HEADER, PVOID, DWORD,
                        PVOID cookie) {
  ++*static_cast<int*>(cookie);
  return false;
}

// Every walk and lookup, for images that must not crash the reader.
struct WalkResults {
  // Each field holds the bool that the matching Enum call returned.
  bool sections, imports, delay_imports, exports, relocs;
};

// The lookups' results are discarded; they run only so that a damaged image passes through them
// too.
WalkResults WalkEverything(const PEImage& image) {
  int count = 0;
  std::set<std::string> imports;
  WalkResults results;
  results.sections = image.EnumSections(&CountSection, &count);
  results.imports = image.EnumAllImports(&CollectImport, &imports);
  results.delay_imports = image.EnumAllDelayImports(&CollectImport, &imports);
  results.exports = image.EnumExports(&CountExport, &count);
  results.relocs = image.EnumRelocs(&CountReloc, &count);
  image.GetProcAddress("GetLastError");
  WORD ordinal;
  image.GetProcOrdinal("GetLastError", &ordinal);
  image.GetImageSectionHeaderByName(".text");
  DWORD offset;
  image.ImageRVAToOnDiskOffset(0x1000, &offset);
  return results;
}

TEST(PEImageTest, LoadedModules) {
  PEImage self(GetModuleHandleW(nullptr));
  ASSERT_TRUE(self.VerifyMagic());
  PIMAGE_SECTION_HEADER text = self.GetImageSectionHeaderByName(".text");
  ASSERT_NE(nullptr, text);
  // Comparing 6 bytes includes the terminating zero, so the padded 8-byte name must be exactly
  // ".text".
  EXPECT_EQ(0, memcmp(text->Name, ".text", 6));
  // A longer name is not the shorter section it starts with.
  EXPECT_EQ(self.GetImageSectionHeaderByName(".textual"), nullptr);
  PIMAGE_SECTION_HEADER data = self.GetImageSectionHeaderByName(".data");
  ASSERT_NE(nullptr, data);
  // An address 4 bytes into .text maps back to that section. Its file offset is the section's
  // raw-data start plus the same 4, so the RVA-to-file mapping is relative to the section.
  EXPECT_EQ(text, self.GetImageSectionFromAddr(self.RVAToAddr(
                      text->VirtualAddress + 4)));
  DWORD offset = 0;
  ASSERT_TRUE(self.ImageRVAToOnDiskOffset(text->VirtualAddress + 4, &offset));
  EXPECT_EQ(text->PointerToRawData + 4, offset);

  int stopped = 0;
  // The callback's false ends the walk after one call, and the walk reports it.
  EXPECT_FALSE(self.EnumSections(&StopAtFirstSection, &stopped));
  EXPECT_EQ(1, stopped);
  std::set<std::string> imports;
  ASSERT_TRUE(self.EnumAllImports(&CollectImport, &imports));
  EXPECT_EQ(1u, imports.count("KERNEL32.dll!GetLastError"));

  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  PEImage k32(kernel32);
  ASSERT_TRUE(k32.VerifyMagic());
  EXPECT_EQ(reinterpret_cast<FARPROC>(::GetProcAddress(kernel32, "GetTickCount")),
            k32.GetProcAddress("GetTickCount"));
  EXPECT_EQ(nullptr, k32.GetProcAddress("NoSuchExportAnywhere"));
  WORD ordinal = 0;
  // Casting an ordinal to the name pointer looks the export up by ordinal, as Win32 GetProcAddress
  // does, so both lookups must give the same address.
  ASSERT_TRUE(k32.GetProcOrdinal("GetTickCount", &ordinal));
  EXPECT_EQ(k32.GetProcAddress("GetTickCount"),
            k32.GetProcAddress(reinterpret_cast<LPCSTR>(uintptr_t(ordinal))));
  // Wine's kernel32 forwards this one to ntdll.
  EXPECT_EQ(reinterpret_cast<FARPROC>(uintptr_t(0xFFFFFFFF)),
            k32.GetProcAddress("AcquireSRWLockExclusive"));
  // kernel32 exports far more than 1000 names, so a walk that stopped early would fall short.
  int exports = 0;
  EXPECT_TRUE(k32.EnumExports(&CountExport, &exports));
  EXPECT_GT(exports, 1000);
}

// Parsing the file must agree with the mapped image on section count and on the full import set.
// The file must also still carry relocation blocks.
TEST(PEImageTest, FileDataMatchesTheLoadedImage) {
  const std::vector<char> file = ReadOwnExecutable();
  ASSERT_GT(file.size(), 4096u);
  PEImageAsData image(file.data(), file.size());
  ASSERT_TRUE(image.VerifyMagic());
  PEImage loaded(GetModuleHandleW(nullptr));
  EXPECT_EQ(loaded.GetNumSections(), image.GetNumSections());

  std::set<std::string> from_file, from_memory;
  ASSERT_TRUE(image.EnumAllImports(&CollectImport, &from_file));
  ASSERT_TRUE(loaded.EnumAllImports(&CollectImport, &from_memory));
  EXPECT_EQ(from_memory, from_file);
  int relocs = 0;
  EXPECT_TRUE(image.EnumRelocs(&CountReloc, &relocs));
  EXPECT_GT(relocs, 0);

  // A 32-bit image is not ours to read.
  std::vector<char> pe32 = file;
  // The header is taken as 64-bit; only the optional header's magic is changed to the 32-bit
  // value.
  IMAGE_NT_HEADERS64* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(
      pe32.data() + reinterpret_cast<IMAGE_DOS_HEADER*>(pe32.data())->e_lfanew);
  nt->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  EXPECT_FALSE(PEImageAsData(pe32.data(), pe32.size()).VerifyMagic());
}

// The 8-byte name field holds 8 characters without a terminator: a longer
// name matches on its first 8, a shorter one only a name that ends there.
TEST(PEImageTest, SectionNamesOfEightCharactersAndMore) {
  std::vector<char> copy = ReadOwnExecutable();
  PEImageAsData image(copy.data(), copy.size());
  ASSERT_TRUE(image.VerifyMagic());
  PIMAGE_SECTION_HEADER rdata = image.GetImageSectionHeaderByName(".rdata");
  ASSERT_NE(nullptr, rdata);
  // Exactly 8 bytes are written, leaving no terminator in the name field.
  memcpy(rdata->Name, ".rdatax8", IMAGE_SIZEOF_SHORT_NAME);

  // ".rdatax89" and the longer name match on their first 8 characters, ".rdatax8".
  EXPECT_EQ(rdata, image.GetImageSectionHeaderByName(".rdatax8"));
  EXPECT_EQ(rdata, image.GetImageSectionHeaderByName(".rdatax89"));
  EXPECT_EQ(rdata,
            image.GetImageSectionHeaderByName(".rdatax8 and then some more"));
  // ".rdata" and ".rdatax" stop where the field still holds 'x' or '8', and ".rdatay89" differs at
  // its seventh character.
  EXPECT_EQ(nullptr, image.GetImageSectionHeaderByName(".rdata"));
  EXPECT_EQ(nullptr, image.GetImageSectionHeaderByName(".rdatax"));
  EXPECT_EQ(nullptr, image.GetImageSectionHeaderByName(".rdatay89"));
  // A short name that is the start of a longer one stays apart from it.
  PEImage loaded(GetModuleHandleW(nullptr));
  // ".texture1" shares ".text" with the real section but has 'u' where the field holds zero.
  EXPECT_EQ(nullptr, loaded.GetImageSectionHeaderByName(".texture1"));
  EXPECT_EQ(nullptr, loaded.GetImageSectionHeaderByName(".text_and_more"));
}

struct DelayImport {
  DWORD hint;
  // The thunk slot in the import address table that the walk reported.
  PIMAGE_THUNK_DATA slot;
};
// A repeated key keeps the last hint and slot written.
typedef std::map<std::string, DelayImport> DelayImports;  // "module!name"

bool CollectDelayImport(const PEImage&, LPCSTR module, DWORD ordinal,
                        LPCSTR name, DWORD hint, PIMAGE_THUNK_DATA slot,
                        PVOID cookie) {
  (*static_cast<DelayImports*>(cookie))[std::string(module) + "!" +
                                        (name ? name
                                              : std::to_string(ordinal))] = {
      hint, slot};
  return true;
}

struct DelayChunk {
  PIMAGE_DELAYLOAD_DESCRIPTOR descriptor;
  std::string module;
};

// Records each chunk's descriptor and module name; the thunk table arguments are ignored.
bool CollectDelayChunk(const PEImage&, PIMAGE_DELAYLOAD_DESCRIPTOR descriptor,
                       LPCSTR module, PIMAGE_THUNK_DATA, PIMAGE_THUNK_DATA,
                       PIMAGE_THUNK_DATA, PIMAGE_THUNK_DATA, PVOID cookie) {
  static_cast<std::vector<DelayChunk>*>(cookie)->push_back(
      {descriptor, module});
  return true;
}

// This program calls version.dll through a delay import. The linker leaves
// the delay-import directory of the header empty, so a copy of the file gets
// one: the program's own descriptor followed by an empty one.
TEST(PEImageTest, DelayImportsOfARealImage) {
  wchar_t self_path[MAX_PATH];
  ASSERT_NE(0u, GetModuleFileNameW(nullptr, self_path, MAX_PATH));
  // The first call loads version.dll and fills the import's slot.
  GetFileVersionInfoSizeW(self_path, nullptr);
  HMODULE version = GetModuleHandleW(L"version.dll");
  ASSERT_NE(nullptr, version);

  PEImage loaded(GetModuleHandleW(nullptr));
  const IMAGE_DELAYLOAD_DESCRIPTOR* own =
      &__DELAY_IMPORT_DESCRIPTOR_libversion_a;
  // The descriptor's RVA is its distance from the module base in the loaded program.
  const DWORD descriptor_rva = static_cast<DWORD>(
      reinterpret_cast<const char*>(own) -
      reinterpret_cast<const char*>(loaded.module()));

  std::vector<char> copy = ReadOwnExecutable();
  PEImageAsData image(copy.data(), copy.size());
  DWORD descriptor_offset = 0;
  // The same RVA is mapped through the file's section table to find the descriptor in the copy.
  ASSERT_TRUE(image.ImageRVAToOnDiskOffset(descriptor_rva, &descriptor_offset));
  ASSERT_LE(descriptor_offset + 2 * sizeof(IMAGE_DELAYLOAD_DESCRIPTOR),
            copy.size());
  // Only the copy is changed. Zeroing the descriptor after the program's own makes the walk end
  // after one chunk.
  memset(copy.data() + descriptor_offset + sizeof(IMAGE_DELAYLOAD_DESCRIPTOR),
         0, sizeof(IMAGE_DELAYLOAD_DESCRIPTOR));
  IMAGE_DATA_DIRECTORY& directory =
      image.GetNTHeaders()
          ->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
  directory.VirtualAddress = descriptor_rva;
  directory.Size = 2 * sizeof(IMAGE_DELAYLOAD_DESCRIPTOR);

  std::vector<DelayChunk> chunks;
  ASSERT_TRUE(image.EnumDelayImportChunks(&CollectDelayChunk, &chunks));
  // Exactly one chunk, and its descriptor pointer lies in the copy at the offset computed above.
  // This shows the walker resolved the directory through the file's sections.
  ASSERT_EQ(1u, chunks.size());
  EXPECT_EQ(0, _stricmp("version.dll", chunks[0].module.c_str()));
  EXPECT_EQ(copy.data() + descriptor_offset,
            reinterpret_cast<char*>(chunks[0].descriptor));

  DelayImports from_file;
  ASSERT_TRUE(image.EnumAllDelayImports(&CollectDelayImport, &from_file));
  // The key is built from the module name as the walk reported it, which _stricmp above matched
  // without regard to case.
  const std::string key = chunks[0].module + "!GetFileVersionInfoSizeW";
  ASSERT_EQ(1u, from_file.count(key));
  // Every name the walk read is one version.dll exports.
  for (const auto& entry : from_file) {
    // Each entry keeps the text after "!", the import's name.
    const std::string name = entry.first.substr(entry.first.find('!') + 1);
    EXPECT_NE(nullptr, ::GetProcAddress(version, name.c_str())) << name;
  }

  // The same chunk of the loaded program: the slot the walk hands out is
  // the one the first call filled with the function's address.
  DelayImports from_memory;
  // Walks the program's real descriptor with its name and address tables as mapped, so the slots
  // are the live ones in this process.
  ASSERT_TRUE(loaded.EnumOneDelayImportChunk(
      &CollectDelayImport, const_cast<PIMAGE_DELAYLOAD_DESCRIPTOR>(own),
      chunks[0].module.c_str(),
      static_cast<PIMAGE_THUNK_DATA>(
          loaded.RVAToAddr(own->ImportNameTableRVA)),
      static_cast<PIMAGE_THUNK_DATA>(
          loaded.RVAToAddr(own->ImportAddressTableRVA)),
      &from_memory));
  // Both walks must see the same imports with the same hints.
  ASSERT_EQ(from_file.size(), from_memory.size());
  for (const auto& entry : from_file) {
    ASSERT_EQ(1u, from_memory.count(entry.first)) << entry.first;
    EXPECT_EQ(entry.second.hint, from_memory[entry.first].hint);
  }
  // The earlier GetFileVersionInfoSizeW call bound this slot, so it now holds the function's real
  // address.
  EXPECT_EQ(reinterpret_cast<ULONGLONG>(
                ::GetProcAddress(version, "GetFileVersionInfoSizeW")),
            from_memory[key].slot->u1.Function);
}

TEST(PEImageTest, TruncatedCopiesAreRefused) {
  const std::vector<char> file = ReadOwnExecutable();
  PEImageAsData whole(file.data(), file.size());
  ASSERT_TRUE(whole.VerifyMagic());
  const LONG nt_offset =
      reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data())->e_lfanew;
  const DWORD import_rva = whole.GetNTHeaders()
                               ->OptionalHeader
                               .DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT]
                               .VirtualAddress;
  DWORD import_offset = 0;
  ASSERT_TRUE(whole.ImageRVAToOnDiskOffset(import_rva, &import_offset));

  // The cut points are: empty, one byte, inside and at the end of the 64-byte DOS header, just
  // past the NT signature, and inside the optional header. They also include one byte short of the
  // 264-byte IMAGE_NT_HEADERS64, inside the first 40-byte section header, at and inside the import
  // descriptors, and one byte short of the whole file.
  std::vector<size_t> cuts = {0,
                              1,
                              63,
                              64,
                              size_t(nt_offset) + 4,
                              size_t(nt_offset) + 100,
                              size_t(nt_offset) + 263,
                              size_t(nt_offset) + 264 + 20,
                              import_offset,
                              import_offset + 30,
                              file.size() - 1};
  // Adds cuts spaced evenly over the file. For a 970,000-byte file the step is 970000 / 97 + 1 =
  // 10001.
  for (size_t cut = 512; cut < file.size(); cut += file.size() / 97 + 1)
    cuts.push_back(cut);
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    // A copy of exactly that length, so reading past it is reading past
    // the allocation.
    std::vector<char> copy(file.begin(), file.begin() + cut);
    // An empty copy is passed as nullptr, so the reader never receives whatever data() returns for
    // an empty vector.
    PEImageAsData image(copy.empty() ? nullptr : copy.data(), copy.size());
    const WalkResults results = WalkEverything(image);
    // A copy that ends before the full NT headers must fail the magic check, the section walk and
    // the import walk.
    if (cut < size_t(nt_offset) + sizeof(IMAGE_NT_HEADERS64)) {
      EXPECT_FALSE(image.VerifyMagic());
      EXPECT_FALSE(results.sections);
      EXPECT_FALSE(results.imports);
    }
    // A copy that ends within the first 20-byte import descriptor leaves the import walk unable to
    // finish.
    if (cut <= import_offset + 20) {
      EXPECT_FALSE(results.imports);
    }
  }
}

// Patches one field of a copy of the executable and walks it.
void WalkPatched(const char* what,
                 const std::function<void(std::vector<char>*,
                                          IMAGE_NT_HEADERS64*)>& patch,
                 int expect_sections_ok) {
  SCOPED_TRACE(what);
  // Each patch works on a fresh copy, so patches never build on one another.
  std::vector<char> copy = ReadOwnExecutable();
  IMAGE_NT_HEADERS64* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(
      copy.data() + reinterpret_cast<IMAGE_DOS_HEADER*>(copy.data())->e_lfanew);
  patch(&copy, nt);
  PEImageAsData image(copy.data(), copy.size());
  const WalkResults results = WalkEverything(image);
  // -1: the section walk reads garbage within the data, either way is fine.
  if (expect_sections_ok >= 0) {
    EXPECT_EQ(expect_sections_ok != 0, results.sections);
  }
}

TEST(PEImageTest, HostileHeadersAreRefused) {
  // An e_lfanew beyond the data or below zero must make the section walk fail.
  WalkPatched("e_lfanew far away", [](std::vector<char>* copy,
                                      IMAGE_NT_HEADERS64*) {
    reinterpret_cast<IMAGE_DOS_HEADER*>(copy->data())->e_lfanew = 0x7FFFFFF0;
  }, 0);
  WalkPatched("e_lfanew negative", [](std::vector<char>* copy,
                                      IMAGE_NT_HEADERS64*) {
    reinterpret_cast<IMAGE_DOS_HEADER*>(copy->data())->e_lfanew = -8;
  }, 0);
  // These two sizes send the section table past its normal place, where the walk may or may not
  // fail inside the data.
  WalkPatched("65535 sections", [](std::vector<char>*, IMAGE_NT_HEADERS64* nt) {
    nt->FileHeader.NumberOfSections = 0xFFFF;
  }, -1);
  WalkPatched("huge optional header", [](std::vector<char>*,
                                         IMAGE_NT_HEADERS64* nt) {
    nt->FileHeader.SizeOfOptionalHeader = 0xFFFF;
  }, -1);
  // Directory damage must leave the section walk working; WalkEverything only checks that the
  // other walks do not crash.
  WalkPatched("import directory far away", [](std::vector<char>*,
                                              IMAGE_NT_HEADERS64* nt) {
    nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT]
        .VirtualAddress = 0xFFFFFFF0;
  }, 1);
  WalkPatched("export directory inside the headers", [](std::vector<char>*,
                                                        IMAGE_NT_HEADERS64* nt) {
    IMAGE_DATA_DIRECTORY& exports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    exports.VirtualAddress = 0x10;
    exports.Size = 0x7FFFFFFF;
  }, 1);
  WalkPatched("relocation block of size 4", [](std::vector<char>* copy,
                                               IMAGE_NT_HEADERS64* nt) {
    PEImageAsData image(copy->data(), copy->size());
    IMAGE_BASE_RELOCATION* block = static_cast<IMAGE_BASE_RELOCATION*>(
        image.GetImageDirectoryEntryAddr(IMAGE_DIRECTORY_ENTRY_BASERELOC));
    ASSERT_NE(nullptr, block);
    // A block size of 4 is smaller than the 8-byte block header itself.
    block->SizeOfBlock = 4;
    (void)nt;
  }, 1);
  WalkPatched("relocation block past the end", [](std::vector<char>* copy,
                                                  IMAGE_NT_HEADERS64*) {
    PEImageAsData image(copy->data(), copy->size());
    IMAGE_BASE_RELOCATION* block = static_cast<IMAGE_BASE_RELOCATION*>(
        image.GetImageDirectoryEntryAddr(IMAGE_DIRECTORY_ENTRY_BASERELOC));
    ASSERT_NE(nullptr, block);
    block->SizeOfBlock = 0xFFFFFFF0;
  }, 1);
  WalkPatched("section raw data past the end", [](std::vector<char>* copy,
                                                  IMAGE_NT_HEADERS64*) {
    PEImageAsData image(copy->data(), copy->size());
    // Every section's raw data is moved outside the file, so any RVA-to-offset mapping points past
    // the data.
    for (UINT i = 0; i < image.GetNumSections(); ++i)
      image.GetSectionHeader(i)->PointerToRawData = 0xFFFFF000;
  }, 1);

  // The walks that met those report it.
  std::vector<char> copy = ReadOwnExecutable();
  PEImageAsData image(copy.data(), copy.size());
  // Applies the same oversized block as above, then requires that EnumRelocs itself report the
  // failure, which WalkPatched does not check.
  static_cast<IMAGE_BASE_RELOCATION*>(
      image.GetImageDirectoryEntryAddr(IMAGE_DIRECTORY_ENTRY_BASERELOC))
      ->SizeOfBlock = 0xFFFFFFF0;
  int count = 0;
  EXPECT_FALSE(image.EnumRelocs(&CountReloc, &count));
}

}  // namespace
}  // namespace win
}  // namespace base
