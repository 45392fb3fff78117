// The fault driver: runs the fault subject once per fault point with a fault shim preloaded and asserts that
// every outcome is one a host can live with:
//   normal   the result, the result file (or transcript) and the file-version note byte for byte as in
//            the run without a fault;
//   failure  a failure result as the call documents it (-1 with the completion flag untouched and the
//            result file holding the first rows of the normal one, whole rows in order; stepwise and
//            record calls: -1 from the start, the file-level start, a record or a message query, the
//            records before it exactly as without a fault), no scratch file left in the temporary directory;
//   fatal    exit status 1 with "FATAL ERROR: " and one of the kind's fatal texts, once, on standard error,
//            and no scratch file left behind. A kind given no fatal text has no fatal outcome at all.
// After a normal or failure outcome the subject validates once more, unarmed: that run must give the normal
// result and result file, so a fault never leaves the library broken for the host's next call. Anything
// else (a signal, a hang, success with other rows, a -2 that calls a well-formed file not well formed, a
// scratch file left behind, another fatal text) is a fault of the library and fails the test.
//
// Every run has a temporary directory of its own, given to the subject and, as RAVOK_FAULT_IO_DIR, to the
// shim (the I/O shim fails the calls on files there; the allocation shim ignores it).
// The number of points comes from a run with RAVOK_FAULT_AT=0 and RAVOK_FAULT_COUNT_FILE (see README.md).
// By default an even spread of at most --points points per scenario is tried; --all, or RAVOK_FAULT_ALL=1 in
// the environment, tries every point. --at N runs one point and keeps its files. --full-device adds, per
// scenario, one run on a temporary device without room while the shim is armed (the I/O shim's full mode).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int SKIP_STATUS = 77;
constexpr auto POINT_TIMEOUT = std::chrono::seconds(120);

struct OPTIONS {
    std::string shim;
    std::string kind;
    std::string subject;
    std::string library;
    std::string data;
    std::string submission;
    std::vector<std::string> scenarios;
    std::vector<std::string> fatalTexts;
    long points = 200;
    bool all = false;
    long at = 0;
    int jobs = 2;
    bool keep = false;
    bool trace = false;
    bool fullDevice = false;
    std::string skip;
};

// What one run of the subject left.
struct RUN {
    long point = 0;
    fs::path dir;
    bool timedOut = false;
    int status = 0;  // from waitpid
    std::string out;
    std::string err;
    std::string resultFile;  // OUT: the result file, or the stepwise transcript
    std::string afterFile;   // OUT.after
    int leftInTemp = 0;      // entries in the temporary directory once the process had ended
};

enum OUTCOME { OUTCOME_NORMAL, OUTCOME_FAILURE, OUTCOME_FATAL, OUTCOME_BAD };

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountEntries(const fs::path& dir) {
    std::error_code error;
    int n = 0;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) ++n;
    return n;
}

// The value of key=... in the subject's line (up to the next blank or line end).
std::string Field(const std::string& line, const std::string& key) {
    const std::string prefix = key + "=";
    size_t at = line.rfind(' ' + prefix);
    at = at == std::string::npos ? (line.compare(0, prefix.size(), prefix) == 0 ? 0 : std::string::npos)
                                 : at + 1;
    if (at == std::string::npos) return "";
    const size_t begin = at + prefix.size();
    const size_t end = line.find_first_of(" \n", begin);
    return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class DRIVER {
public:
    explicit DRIVER(const OPTIONS& options) : options(options) {}

    int Run() {
        const char* tmp = getenv("TMPDIR");
        std::string base = (tmp != nullptr && tmp[0] != '\0' ? std::string(tmp) : std::string("/tmp")) +
                           "/ravok-fault-XXXXXX";
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            fprintf(stderr, "cannot make a scratch directory under %s\n", base.c_str());
            return 1;
        }
        root = name.data();
        bool good = true;
        for (const std::string& scenario : options.scenarios) good = RunScenario(scenario) && good;
        // --trace keeps the runs of bad outcomes, with their stacks.
        if (options.keep || (options.trace && !good)) {
            printf("files kept in %s\n", root.c_str());
        } else {
            std::error_code error;
            fs::remove_all(root, error);
        }
        return good ? 0 : 1;
    }

private:
    const OPTIONS& options;
    fs::path root;
    std::string scenario;
    RUN reference;  // the first run without a fault
    std::string referenceLine;
    long runsStarted = 0;  // for the names of the runs. directories
    bool deviceFull = false;  // the runs started now see a full temporary device (the shim's full mode)

    // Starts the subject for one point; its files go to a directory of its own.
    pid_t Start(long point, bool countPoints, RUN& run) {
        run.point = point;
        run.dir = root / (scenario + "-" + std::to_string(point) + "-" + std::to_string(++runsStarted));
        std::error_code error;
        fs::remove_all(run.dir, error);
        fs::create_directories(run.dir / "work");
        fs::create_directories(run.dir / "temp");
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (strncmp(*e, "LD_PRELOAD=", 11) == 0 || strncmp(*e, "LD_BIND_NOW=", 12) == 0 ||
                strncmp(*e, "RAVOK_FAULT_", 12) == 0)
                continue;
            env.emplace_back(*e);
        }
        env.push_back("LD_PRELOAD=" + options.shim);
        // Every symbol bound at load: the dynamic loader's lazy binding would otherwise allocate, and fail
        // in ways of its own, in the middle of an armed call.
        env.push_back("LD_BIND_NOW=1");
        env.push_back("RAVOK_FAULT_AT=" + std::to_string(point));
        env.push_back("RAVOK_FAULT_IO_DIR=" + (run.dir / "temp").string());
        if (countPoints) env.push_back("RAVOK_FAULT_COUNT_FILE=" + (run.dir / "count").string());
        if (deviceFull) {
            std::ofstream(run.dir / "full").flush();
            env.push_back("RAVOK_FAULT_FULL=" + (run.dir / "full").string());
        }
        if (options.trace) env.push_back("RAVOK_FAULT_TRACE=" + (run.dir / "trace").string());
        const std::vector<std::string> args = {options.subject,
                                               scenario,
                                               options.library,
                                               options.data,
                                               (run.dir / "temp").string(),
                                               options.submission,
                                               (run.dir / "work" / "result").string()};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string outPath = (run.dir / "stdout").string();
        const std::string errPath = (run.dir / "stderr").string();
        const std::string workPath = (run.dir / "work").string();
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, workPath.c_str());
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, options.subject.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    void Collect(RUN& run) {
        run.out = ReadFile(run.dir / "stdout");
        run.err = ReadFile(run.dir / "stderr");
        run.resultFile = ReadFile(run.dir / "work" / "result");
        run.afterFile = ReadFile(run.dir / "work" / "result.after");
        run.leftInTemp = CountEntries(run.dir / "temp");
    }

    // Runs the points, at most jobs at a time, and hands each run to finished as soon as it has ended;
    // the runs in the order of points.
    std::vector<RUN> RunPoints(const std::vector<long>& points, bool countPoints,
                               const std::function<void(RUN&)>& finished = [](RUN&) {}) {
        std::vector<RUN> runs(points.size());
        std::map<pid_t, std::pair<size_t, std::chrono::steady_clock::time_point>> running;
        size_t nextIndex = 0;
        const int jobs = options.jobs < 1 ? 1 : options.jobs;
        while (nextIndex < points.size() || !running.empty()) {
            while (nextIndex < points.size() && static_cast<int>(running.size()) < jobs) {
                const pid_t pid = Start(points[nextIndex], countPoints, runs[nextIndex]);
                if (pid < 0) {
                    runs[nextIndex].status = -1;
                    finished(runs[nextIndex]);
                    ++nextIndex;
                    continue;
                }
                running[pid] = {nextIndex, std::chrono::steady_clock::now()};
                ++nextIndex;
            }
            int status = 0;
            const pid_t done = waitpid(-1, &status, WNOHANG);
            if (done > 0 && running.count(done) != 0) {
                RUN& run = runs[running[done].first];
                run.status = status;
                Collect(run);
                finished(run);
                running.erase(done);
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            for (auto& [pid, started] : running)
                if (now - started.second > POINT_TIMEOUT && !runs[started.first].timedOut) {
                    runs[started.first].timedOut = true;
                    kill(pid, SIGKILL);
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return runs;
    }

    bool RunScenario(const std::string& name) {
        scenario = name;
        // The run without a fault, twice: the points must be the same calls every time.
        std::vector<RUN> counted = RunPoints({0, 0}, true);
        long counts[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            const RUN& run = counted[i];
            counts[i] = strtol(ReadFile(run.dir / "count").c_str(), nullptr, 10);
            if (run.timedOut || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 || !run.err.empty() ||
                counts[i] <= 0) {
                fprintf(stderr, "%s: the run without a fault did not succeed (status %d): %s%s\n", name.c_str(),
                        run.status, run.out.c_str(), run.err.c_str());
                return false;
            }
        }
        reference = counted[0];
        referenceLine = reference.out;
        if (counts[0] != counts[1] || counted[0].out != counted[1].out ||
            counted[0].resultFile != counted[1].resultFile) {
            fprintf(stderr, "%s: two runs without a fault differ (%ld and %ld points)\n", name.c_str(), counts[0],
                    counts[1]);
            return false;
        }
        if (Field(referenceLine, "scratch") != "0") {
            fprintf(stderr, "%s: the run without a fault left scratch files: %s", name.c_str(),
                    referenceLine.c_str());
            return false;
        }
        const long total = counts[0];

        std::vector<long> points;
        if (options.at > 0) {
            points.push_back(options.at);
        } else if (options.all || total <= options.points) {
            for (long n = 1; n <= total; ++n) points.push_back(n);
        } else {
            // An even spread from the first point to the last.
            for (long i = 0; i < options.points; ++i) {
                const long n = 1 + (total - 1) * i / (options.points - 1);
                if (points.empty() || points.back() != n) points.push_back(n);
            }
        }
        long tally[4] = {0, 0, 0, 0};
        std::map<std::string, std::vector<long>> bad;
        const auto started = std::chrono::steady_clock::now();
        const auto judged = [&](RUN& run) {
            std::string why;
            const OUTCOME outcome = Judge(run, why);
            ++tally[outcome];
            if (outcome == OUTCOME_BAD) bad[why].push_back(run.point);
            if (options.at > 0) printf("point %ld: %s\n%s%s", run.point, why.c_str(), run.out.c_str(), run.err.c_str());
            // Only what --keep, or --trace for a bad outcome, asks for stays on disk or in memory.
            if (!options.keep && !(options.trace && outcome == OUTCOME_BAD) && options.at == 0) {
                std::error_code error;
                fs::remove_all(run.dir, error);
            }
            const long point = run.point;
            run = RUN();
            run.point = point;
            return outcome;
        };
        std::vector<RUN> runs = RunPoints(points, false, [&](RUN& run) { judged(run); });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        printf("%s faults, scenario %s: %ld points, %zu tried in %.0f s: %ld normal, %ld failure, %ld fatal, "
               "%ld bad\n",
               options.kind.c_str(), name.c_str(), total, runs.size(), seconds, tally[OUTCOME_NORMAL],
               tally[OUTCOME_FAILURE], tally[OUTCOME_FATAL], tally[OUTCOME_BAD]);
        // A device without room from the start of the armed calls: no single call, every growth fails. Point 0
        // in the list of bad outcomes.
        if (options.fullDevice && options.at == 0) {
            static const char* const NAMES[] = {"normal", "failure", "fatal", "bad"};
            deviceFull = true;
            OUTCOME outcome = OUTCOME_BAD;
            RunPoints({0}, false, [&](RUN& run) { outcome = judged(run); });
            deviceFull = false;
            printf("%s faults, scenario %s, full device: %s\n", options.kind.c_str(), name.c_str(), NAMES[outcome]);
        }
        for (auto& [why, list] : bad) {
            std::sort(list.begin(), list.end());  // the runs end in any order
            printf("  bad: %s: %zu point(s):", why.c_str(), list.size());
            for (size_t i = 0; i < list.size() && i < 12; ++i) printf(" %ld", list[i]);
            printf("%s\n", list.size() > 12 ? " ..." : "");
        }
        fflush(stdout);
        return tally[OUTCOME_BAD] == 0;
    }

    bool IsFatalText(const std::string& err) const {
        for (const std::string& text : options.fatalTexts)
            if (err == "FATAL ERROR: " + text + "\n") return true;
        return false;
    }

    // The unarmed run after the armed call gave the normal result and result file.
    bool AfterRunNormal(const RUN& run) const {
        return Field(run.out, "after") == Field(referenceLine, "after") && run.afterFile == reference.afterFile;
    }

    OUTCOME Judge(const RUN& run, std::string& why) const {
        if (run.timedOut) {
            why = "hung (killed after the time limit)";
            return OUTCOME_BAD;
        }
        if (run.status == -1) {
            why = "the subject could not be started";
            return OUTCOME_BAD;
        }
        if (WIFSIGNALED(run.status)) {
            why = std::string("signal ") + sigabbrev_np(WTERMSIG(run.status));
            return OUTCOME_BAD;
        }
        const int code = WEXITSTATUS(run.status);
        if (code == 1) {
            if (options.fatalTexts.empty()) {
                why = "fatal exit where this kind allows none: " + run.err.substr(0, run.err.find('\n'));
                return OUTCOME_BAD;
            }
            if (!IsFatalText(run.err)) {
                why = "exit 1 without the fatal text once: " + run.err.substr(0, run.err.find('\n'));
                return OUTCOME_BAD;
            }
            if (run.leftInTemp != 0) {
                why = "fatal with scratch files left";
                return OUTCOME_BAD;
            }
            why = "fatal";
            return OUTCOME_FATAL;
        }
        if (code != 0) {
            why = "subject exit status " + std::to_string(code);
            return OUTCOME_BAD;
        }
        if (!run.err.empty()) {
            why = "output on standard error: " + run.err.substr(0, run.err.find('\n'));
            return OUTCOME_BAD;
        }
        if (run.out == referenceLine && run.resultFile == reference.resultFile) {
            if (!AfterRunNormal(run)) {
                why = "the next run after a normal one differs";
                return OUTCOME_BAD;
            }
            why = "normal";
            return OUTCOME_NORMAL;
        }
        if (!IsFailure(run, why)) return OUTCOME_BAD;
        if (Field(run.out, "scratch") != "0") {
            why = "failure with scratch files left";
            return OUTCOME_BAD;
        }
        if (!AfterRunNormal(run)) {
            why = "the next run after a failure differs";
            return OUTCOME_BAD;
        }
        why = "failure";
        return OUTCOME_FAILURE;
    }

    // A whole-file call that answered -1 left the completion flag alone and a result file of whole rows,
    // the first rows of the normal result in their order (the rows it wrote before it gave up).
    bool IsWholeFileFailure(const RUN& run, std::string& why) const {
        if (Field(run.out, "completed") != "7") {
            why = "-1 with the completion flag set to " + Field(run.out, "completed");
            return false;
        }
        const std::string& rows = run.resultFile;
        if (!rows.empty() && rows.back() != '\n') {
            why = "-1 with a result file ending in part of a row";
            return false;
        }
        if (reference.resultFile.compare(0, rows.size(), rows) != 0) {
            why = "-1 with a result file that is not the first rows of the normal one";
            return false;
        }
        return true;
    }

    // A documented failure result, and for the stepwise and record calls (a transcript) the records before it
    // exactly as normal: -1 from the start, the file-level start, a record or a message query.
    bool IsFailure(const RUN& run, std::string& why) const {
        const std::string call = Field(run.out, "call");
        if (scenario != "steps" && scenario != "host") {
            if (call == "-1") return IsWholeFileFailure(run, why);
            if (call == "-2") {
                why = "-2 (missing or not well formed) for a well-formed file";
            } else if (call == Field(referenceLine, "call")) {
                why = run.resultFile != reference.resultFile ? "success with a different result file"
                                                             : "success with a different file-version note or "
                                                               "completion flag";
            } else {
                why = "result " + call + " where the normal one is " + Field(referenceLine, "call");
            }
            return false;
        }
        const std::vector<std::string> lines = Lines(run.resultFile);
        const std::vector<std::string> normal = Lines(reference.resultFile);
        if (lines.empty()) {
            why = "no transcript";
            return false;
        }
        const std::string& last = lines.back();
        if (last != "start -1" && last != "aggregate -1" && last != "next -1" && last != "query -1") {
            why = last == "start -2"                              ? "start -2 for a well-formed file"
                  : last == "next -2" && lines.size() < normal.size() ? "records ended early (-2)"
                                                                      : "stepwise records differ, ending '" + last + "'";
            return false;
        }
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (i + 1 >= normal.size() || lines[i] != normal[i]) {
                why = "a record before the failure differs: " + lines[i];
                return false;
            }
        return true;
    }
};

int Usage() {
    fprintf(stderr,
            "usage: fault_driver --shim FILE --kind NAME --subject FILE --library FILE --data DIR\n"
            "                    --submission FILE --scenario S... [--fatal-text TEXT...] [--points K] [--all]\n"
            "                    [--at N] [--jobs J] [--keep] [--trace] [--full-device] [--skip REASON]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    OPTIONS options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--shim") options.shim = value();
        else if (arg == "--kind") options.kind = value();
        else if (arg == "--subject") options.subject = value();
        else if (arg == "--library") options.library = value();
        else if (arg == "--data") options.data = value();
        else if (arg == "--submission") options.submission = value();
        else if (arg == "--scenario") options.scenarios.push_back(value());
        else if (arg == "--fatal-text") options.fatalTexts.push_back(value());
        else if (arg == "--points") options.points = strtol(value().c_str(), nullptr, 10);
        else if (arg == "--all") options.all = true;
        else if (arg == "--at") options.at = strtol(value().c_str(), nullptr, 10);
        else if (arg == "--jobs") options.jobs = static_cast<int>(strtol(value().c_str(), nullptr, 10));
        else if (arg == "--keep") options.keep = true;
        else if (arg == "--full-device") options.fullDevice = true;
        else if (arg == "--trace") options.trace = true;
        else if (arg == "--skip") options.skip = value();
        else return Usage();
    }
    if (!options.skip.empty()) {
        printf("skipped: %s\n", options.skip.c_str());
        return SKIP_STATUS;
    }
    const char* all = getenv("RAVOK_FAULT_ALL");
    if (all != nullptr && strcmp(all, "1") == 0) options.all = true;
    const char* jobs = getenv("RAVOK_FAULT_JOBS");
    if (jobs != nullptr && jobs[0] != '\0') options.jobs = static_cast<int>(strtol(jobs, nullptr, 10));
    if (options.shim.empty() || options.subject.empty() || options.library.empty() || options.data.empty() ||
        options.submission.empty() || options.scenarios.empty() || options.points < 2)
        return Usage();
    return DRIVER(options).Run();
}
