// Replaces one imported function of the test program (its import address table slot) for the
// lifetime of the object, so a test can see the calls the code under test makes.
#pragma once

#include <windows.h>

#include <cstring>

// Walks the PE import directory of the program's own main module, matching each by-name import
// entry against `function`. When one matches, it keeps a pointer to the address slot that the
// loader filled in, saves the address held there in `Original` and writes `replacement` into the
// slot. The destructor writes `Original` back. Copying is deleted so that only one object restores
// a given slot. If no entry matches, nothing is changed and `Installed()` returns false.
class ImportHook {
public:
    ImportHook(const char* function, void* replacement) {
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // A module without an import directory has nothing to patch; `Slot` stays null.
        if (dir.VirtualAddress == 0)
            return;
        // The loop condition also ends the outer walk once the inner loop has found a slot,
        // because `break` leaves only the inner loop.
        for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
             d->Name != 0 && Slot == nullptr; ++d) {
            // Without the name list, the entries of this descriptor cannot be matched by name.
            if (d->OriginalFirstThunk == 0)
                continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
            // `names` and `slots` are parallel arrays, so both advance together and the matched
            // name's index is the slot's index.
            for (; names->u1.AddressOfData != 0; ++names, ++slots) {
                // Entries imported by ordinal carry no name to compare.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                auto* byName =
                    reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                    Slot = reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
                    break;
                }
            }
        }
        if (Slot == nullptr)
            return;
        Original = reinterpret_cast<void*>(*Slot);
        Put(replacement);
    }
    ~ImportHook() {
        if (Slot != nullptr)
            Put(Original);
    }
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    bool Installed() const { return Slot != nullptr; }
    // The function the slot held before.
    void* Original = nullptr;

private:
    // The slot's page may not be writable, so it is opened for writing, then given its former
    // protection back.
    void Put(void* target) {
        DWORD old = 0;
        VirtualProtect(Slot, sizeof *Slot, PAGE_READWRITE, &old);
        *Slot = reinterpret_cast<ULONG_PTR>(target);
        VirtualProtect(Slot, sizeof *Slot, old, &old);
    }

    // Null until a match is found, and it doubles as the installed flag.
    ULONG_PTR* Slot = nullptr;
};
