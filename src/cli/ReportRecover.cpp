// corvane-cli report recover: the measurements a killed Corvane or 'corvane-cli run' had not
// saved, rebuilt from the report's run journal without a screen.
#include "cli/CliOptions.h"
#include "cli/ReportCommands.h"

#include <ostream>

#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "report/RunJournal.h"
#include "runtime/ScriptedDialogs.h"

namespace {

const char* const kCommand = "corvane-cli report recover";

const char* const kHelp =
    "Usage: corvane-cli report recover FILE [-o OUT] [--decline]\n"
    "       corvane-cli report recover --list\n"
    "\n"
    "While a report has changes that are not saved, Corvane and 'corvane-cli run' keep every\n"
    "change of its measurements in a run journal: '.NAME.rpx.journal' beside a saved report, or\n"
    "a file under $XDG_STATE_HOME/corvane (default ~/.local/state/corvane) for a report never\n"
    "saved. A program that was killed leaves its journal behind; this command rebuilds the report\n"
    "from it with every change applied, as Corvane offers to at start-up, and saves it.\n"
    "\n"
    "FILE is a report (its journal beside it) or a journal file.\n"
    "  -o, --output OUT   save the recovered report as OUT (a never-saved report needs it);\n"
    "                     without it the report is saved in place\n"
    "  --decline          do not recover: the journal is renamed aside (kept, never deleted)\n"
    "  --list             the journals that no running program holds, one a line:\n"
    "                     journal <journal path> <report path or -> <measurements>\n"
    "\n"
    "Output: 'recovered <measurements> <saved path>', or 'declined <renamed journal>'.\n"
    "A last change cut short (power lost mid-write) is left out without a word; a damaged\n"
    "journal gives a warning and the changes before the damage. A journal whose report was saved\n"
    "or replaced since is refused and left as it is (--decline sets it aside).\n"
    "Exit codes: 0 success, 1 no journal, in use, refused or not saved, 2 bad usage.\n";

// Turns the FILE argument into a journal path by its ending alone, without looking at the disk.
// '.a.rpx.journal' ends in the suffix and comes back unchanged, while 'a.rpx' goes through
// JournalPathFor.
std::string JournalOf(const std::string& file)
{
    const std::string suffix = ".journal";
    // The size test comes first because the subtraction in compare would wrap around for a name
    // shorter than the suffix. It is strict, so a file named just '.journal' is taken for a
    // report.
    if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        return file;
    return JournalPathFor(file);
}

} // namespace

// Handles three exclusive modes in turn: --list returns early, --decline renames the journal, and
// otherwise the report is rebuilt and saved. Results go to out as tab-separated lines, warnings
// and failures to err.
int RunReportRecover(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << kHelp;
        return 0;
    }
    CliOptions options;
    std::string error;
    if (!options.Parse(args, {{"output", 'o', true}, {"decline", 0, false}, {"list", 0, false}}, error))
        return UsageError(kCommand, error, err);
    if (options.Has("list")) {
        if (!options.Positional().empty() || options.Has("output") || options.Has("decline"))
            return UsageError(kCommand, "--list takes nothing else", err);
        for (const std::string& journal : FindLeftJournals()) {
            JournalRecovery recovery = RecoverJournal(journal);
            // A journal that yields no document, or one whose document has no path yet, is still
            // listed, with '-' in the report column. Listing neither accepts a recovery nor sets a
            // journal aside.
            const std::string report =
                recovery.doc && !recovery.doc->PathName().empty() ? recovery.doc->PathName() : "-";
            out << "journal\t" << journal << "\t" << report << "\t" << recovery.measurements << "\n";
        }
        return 0;
    }
    if (options.Positional().size() != 1)
        return UsageError(kCommand, "one report or journal FILE is needed", err);
    if (options.Has("decline") && options.Has("output"))
        return UsageError(kCommand, "--decline and --output exclude each other", err);
    const std::string journal = JournalOf(options.Positional().front());

    JournalRecovery recovery = RecoverJournal(journal);
    // Only an unreadable journal without a document stops here, and that holds for --decline too.
    // One that still carries a document goes on, so it can be declined; without --decline the
    // status test further down refuses it.
    if (recovery.status == RecoveryStatus::Unreadable && !recovery.doc) {
        err << kCommand << ": " << recovery.message << "\n";
        return 1;
    }
    // This has to come before the general status test: a journal refused for recovery can still be
    // set aside, and only one in use is turned away.
    if (options.Has("decline")) {
        if (recovery.status == RecoveryStatus::InUse) {
            err << kCommand << ": " << recovery.message << "\n";
            return 1;
        }
        const std::string aside = SetJournalAside(journal);
        if (aside.empty()) {
            err << kCommand << ": " << journal << ": cannot be renamed aside\n";
            return 1;
        }
        out << "declined\t" << aside << "\n";
        return 0;
    }
    // Past this point the status is Ok, which Accept and the save below rely on.
    if (recovery.status != RecoveryStatus::Ok) {
        err << kCommand << ": " << recovery.message << "\n";
        return 1;
    }
    // Damage is a warning, not a failure: the changes before it are still saved, and the exit code
    // is 0 if that save succeeds.
    if (recovery.damaged)
        err << kCommand << ": " << journal
            << ": the journal is damaged; the changes after the damage were left out\n";
    // Read before Accept hands over the document, so the final line does not depend on what Accept
    // leaves in the recovery.
    const int64_t measurements = recovery.measurements;
    std::unique_ptr<CCorvaneDoc> doc = recovery.Accept();
    // --output wins over the document's own path. Without it the report is saved in place, and the
    // target is empty for a report never saved.
    std::string target = options.ValueOr("output", doc->PathName());
    if (target.empty()) {
        err << kCommand << ": " << journal
            << ": the report was never saved; give the file to save it as with -o OUT\n";
        return 1; // the journal stays for another try
    }
    ScriptedDialogs dialogs;
    if (!doc->SaveReport(target, dialogs)) {
        // A failed save that leaves no error text is reported as a file name lacking '.rpx'.
        const std::string why = doc->LastSaveError().empty() ? "the file name needs '.rpx'" : doc->LastSaveError();
        err << kCommand << ": " << target << ": " << why << "\n";
        return 1;
    }
    out << "recovered\t" << measurements << "\t" << target << "\n";
    return 0;
}
