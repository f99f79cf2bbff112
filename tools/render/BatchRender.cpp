#include "BatchRender.h"

#include "InterruptCleanup.h"
#include "ProgressBar.h"
#include "SharedCores.h"
#include "SpareWorkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <unistd.h>

namespace render
{
namespace
{
const juce::StringArray audioExtensions { ".wav", ".wave", ".aif", ".aiff", ".flac" };
constexpr int columnGap = 2;
constexpr int percent = 100;

bool isAudioFileName (const juce::File& file)
{
    return audioExtensions.contains (file.getFileExtension(), true);
}

juce::String padded (const juce::String& text, int width)
{
    return text + juce::String::repeatedString (" ", juce::jmax (0, width - text.length()));
}

// One take under way: the session is made and destroyed on the main thread,
// as the framework expects of its processors, and run on a thread of its
// own, which renders while it holds one of the batch's cores. Once no take
// is left to start, the slot's thread may serve as a spare.
struct Slot
{
    std::unique_ptr<SharedCores::Turn> turn;
    std::unique_ptr<RenderSession> session;
    std::thread worker;
    size_t item = 0;
    bool busy = false;
    bool spare = false;
    std::atomic<bool> finished { false };
    juce::Result result = juce::Result::ok();
};

// More takes are under way than there are cores, so that at the end of a
// batch the takes still at work are enough to keep every core busy; with a
// few per core the last ones share the cores out. The bound keeps the memory
// and the open files of a large folder in check, and every take's staged
// output within what an interrupted run can clean up. One core ends the
// batch at the same moment whichever take it works on, so it renders one
// at a time.
constexpr int takesUnderWayPerCore = 4;

size_t takesUnderWay (int cores, size_t numItems)
{
    const auto most = cores == 1 ? (size_t) 1 : (size_t) (takesUnderWayPerCore * cores);
    return std::min ({ most, numItems, (size_t) InterruptCleanup::maxFiles });
}
} // namespace

BatchRender::BatchRender (RenderOptions settingsToUse)
    : settings (std::move (settingsToUse))
{
}

juce::Result BatchRender::run()
{
    if (settings.outDir.existsAsFile())
        return juce::Result::fail ("the output folder is a file: " + settings.outDir.getFullPathName());

    if (auto created = settings.outDir.createDirectory(); created.failed())
        return juce::Result::fail ("cannot create the output folder " + settings.outDir.getFullPathName() + ": " + created.getErrorMessage());

    if (auto result = collectItems(); result.failed())
        return result;

    renderAll();
    printTable();

    const auto failed = std::count_if (items.begin(), items.end(), [] (const Item& i) { return ! i.rendered; });

    if (failed > 0)
        return juce::Result::fail (juce::String ((int) failed) + " of " + juce::String ((int) items.size()) + " files failed");

    return juce::Result::ok();
}

juce::Result BatchRender::collectItems()
{
    for (const auto& input : settings.inputs)
    {
        if (! input.isDirectory())
        {
            addItem (input, input.getFileName());
            continue;
        }

        auto found = input.findChildFiles (juce::File::findFiles, settings.recursive, "*");
        found.sort();

        for (const auto& file : found)
            if (isAudioFileName (file))
                addItem (file, file.getRelativePathFrom (input));
    }

    if (items.empty())
        return juce::Result::fail ("no audio files (.wav, .aif, .aiff, .flac) in the inputs given");

    // Two inputs of one name would write one output; the later one is refused.
    std::set<juce::String> outputs;

    for (auto& item : items)
        if (! outputs.insert (item.output.getFullPathName()).second)
            item.failure = "another input is already written to " + item.output.getFullPathName();

    return juce::Result::ok();
}

void BatchRender::addItem (const juce::File& input, const juce::String& relativePath)
{
    Item item;
    item.input = input;
    item.shownName = relativePath;
    item.output = settings.outDir.getChildFile (relativePath);

    if (settings.floatOutput)
        item.output = item.output.withFileExtension (".wav");

    items.push_back (std::move (item));
}

// A long take started last would keep one core busy long after the others
// are done, so the takes start from the largest file, which is the longest
// take of a session in one format.
std::vector<size_t> BatchRender::longestFirst() const
{
    std::vector<juce::int64> sizes;
    sizes.reserve (items.size());
    for (const auto& item : items)
        sizes.push_back (item.input.getSize());

    std::vector<size_t> order (items.size());
    std::iota (order.begin(), order.end(), (size_t) 0);
    std::stable_sort (order.begin(), order.end(), [&sizes] (size_t a, size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

void BatchRender::renderAll()
{
    const auto jobs = juce::jlimit (1, (int) items.size(), settings.jobs > 0 ? settings.jobs : juce::SystemStats::getNumCpus());
    // The slots' turns and threads use the cores and the spare workers, so these outlive them.
    SharedCores cores (jobs);
    SpareWorkers spareWorkers (&cores);
    std::vector<Slot> slots (takesUnderWay (jobs, items.size()));
    std::mutex mutex;
    std::condition_variable wakeUp;
    ProgressBar progress;
    const auto order = longestFirst();
    size_t next = 0;
    int finishedCount = 0;
    int spareCount = 0;

    const auto start = [&] (Slot& slot) {
        while (next < order.size() && items[order[next]].failure.isNotEmpty())
            reportFinished (items[order[next++]], ++finishedCount);

        if (next >= order.size())
        {
            // A spare works only on an idle core, so more spares than cores would only wait.
            if (spareCount < jobs)
            {
                ++spareCount;
                slot.spare = true;
                slot.worker = std::thread ([&spareWorkers] { spareWorkers.serve(); });
            }

            return;
        }

        auto& item = items[order[next]];
        auto options = settings;
        options.input = item.input;
        options.output = item.output;
        options.quiet = true;
        options.measureTuning = true;
        item.output.getParentDirectory().createDirectory();

        slot.item = order[next++];
        slot.turn = std::make_unique<SharedCores::Turn> (cores, (double) item.input.getSize());
        slot.session = std::make_unique<RenderSession> (std::move (options), &spareWorkers, slot.turn.get());
        slot.finished = false;
        slot.busy = true;
        slot.worker = std::thread ([&slot, &mutex, &wakeUp] {
            slot.turn->begin();
            slot.result = slot.session->run();
            slot.turn->end();
            const std::lock_guard<std::mutex> lock (mutex);
            slot.finished = true;
            wakeUp.notify_one();
        });
    };

    const auto collect = [&] (Slot& slot) {
        slot.worker.join();
        auto& item = items[slot.item];
        item.rendered = slot.result.wasOk();
        item.failure = slot.result.getErrorMessage();
        item.outcome = slot.session->getOutcome();
        slot.session.reset();
        slot.turn.reset();
        slot.busy = false;
        reportFinished (item, ++finishedCount);
        progress.show ((double) finishedCount / (double) items.size());
    };

    for (auto& slot : slots)
        start (slot);

    for (;;)
    {
        bool anyBusy = false;

        for (auto& slot : slots)
        {
            if (slot.busy && slot.finished)
            {
                collect (slot);
                start (slot);
            }

            anyBusy = anyBusy || slot.busy;
        }

        if (! anyBusy)
            break;

        std::unique_lock<std::mutex> lock (mutex);
        wakeUp.wait (lock, [&slots] {
            return std::any_of (slots.begin(), slots.end(), [] (const Slot& s) { return s.busy && s.finished; });
        });
    }

    spareWorkers.close();

    for (auto& slot : slots)
        if (slot.spare)
            slot.worker.join();

    progress.finish();
}

// On a terminal the progress bar tells how far the batch is; elsewhere, as
// in a log, each finished file gets a line.
void BatchRender::reportFinished (const Item& item, int finishedCount) const
{
    if (::isatty (STDERR_FILENO) != 0)
        return;

    std::cout << "[" << finishedCount << "/" << items.size() << "] " << item.shownName << ": "
              << (item.rendered ? juce::String ("rendered") : "failed: " + item.failure) << std::endl;
}

void BatchRender::printTable() const
{
    std::vector<juce::StringArray> rows { { "file", "duration", "key", "in tune", "time", "status" } };

    for (const auto& item : items)
    {
        if (! item.rendered)
        {
            rows.push_back ({ item.shownName, "-", "-", "-", "-", "failed: " + item.failure });
            continue;
        }

        const auto& outcome = item.outcome;
        const auto share = outcome.shareOnTheNote.has_value() ? juce::String (juce::roundToInt (percent * *outcome.shareOnTheNote)) + " %"
                                                              : juce::String ("no voice");
        rows.push_back ({ item.shownName, juce::String (outcome.durationSeconds, 2) + " s", outcome.keyName, share,
                          juce::String (outcome.renderSeconds, 2) + " s", "ok" });
    }

    std::vector<int> widths ((size_t) rows.front().size(), 0);
    for (const auto& row : rows)
        for (int column = 0; column < row.size(); ++column)
            widths[(size_t) column] = juce::jmax (widths[(size_t) column], row[column].length());

    for (const auto& row : rows)
    {
        juce::String line;
        for (int column = 0; column < row.size(); ++column)
            line << (column + 1 < row.size() ? padded (row[column], widths[(size_t) column] + columnGap) : row[column]);

        std::cout << line << "\n";
    }

    std::cout << std::flush;
}
} // namespace render
