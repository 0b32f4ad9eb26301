// Saving a run's changes to the chip files of a directory without ever
// leaving a file short, torn or holding a mix of two runs.
//
// A chip file is changed in place, page by page, only where the run changed
// the chip. Before any page goes into a chip file, every new page of every
// chip goes into one journal beside them (chips.journal), followed by a
// commit record with the journal's length and checksum; the journal is
// flushed to the disk with its directory entry, the pages are written in
// place and flushed, and the journal is removed. A run that is stopped
// before the commit record is on the disk has not touched a chip file; one
// stopped later has left a committed journal, which the next run on the
// directory (RecoverChipDir, under the directory's lock) writes into the
// chip files again before anything reads them. A journal without its
// commit record, or whose checksum does not match, is discarded.
//
// Only pages whose new content differs from the file's are written. A chip
// that differs in half its pages or more is saved whole instead (a new file
// renamed over the old one, NandChip::Save): the journal would cost as much
// as the file; so is a chip file that cannot be opened for writing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "programmer/sim/nand_chip.h"

namespace nandprog {

std::string JournalPath(const std::string& dir);

struct ChipToSave {
    int socket = 0;
    sim::NandChip* chip = nullptr;
    bool saved = false;
    std::string error;  // why the chip file was not saved
};

// Saves each chip's changed pages into its file (ChipFilePath(dir, socket)).
// Call with the directory's lock held and no journal left (RecoverChipDir).
void SaveChipDir(const std::string& dir, std::vector<ChipToSave>* chips);

// Completes the save a stopped run committed, or discards one it did not
// commit. Fails with a message when a committed journal cannot be written
// into the chip files (the journal is then kept for a later run).
bool RecoverChipDir(const std::string& dir, std::string* error);

// The moments of a save, for tests that stop a run at each: after the n-th
// journal record is written (n from 1), once the journal is committed and
// flushed, after the n-th page written in place (the pages of one write
// are counted once it is done), after every chip file is flushed (the
// journal not yet removed).
enum class SaveStep : uint8_t { kJournalRecord, kJournalCommitted, kPageInPlace, kChipsFlushed };
using SaveStepHook = void (*)(SaveStep step, uint64_t n);
void SetSaveStepHook(SaveStepHook hook);

}  // namespace nandprog
