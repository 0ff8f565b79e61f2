// The results of one self-test in the order its checks ran: each a PASS or FAIL entry, with or
// without a detail, printed under the test's tag and closed by its summary line.
#pragma once

#include <string>
#include <vector>

class GreyboxMain;

class CheckList {
public:
    explicit CheckList(std::string tag) : tag(std::move(tag)) {}

    const std::string tag;

    // "PASS <name>: <detail>" or "FAIL <name>: <detail>"; gives back ok.
    bool add(const std::string& name, bool ok, const std::string& detail);
    // "PASS <name>" or "FAIL <name>", the form of the tests whose lines carry no detail.
    bool add(const std::string& name, bool ok);

    int passed() const { return int(_entries.size()) - _failed; }
    int failed() const { return _failed; }
    const std::vector<std::string>& entries() const { return _entries; }

    // "<TAG> SUMMARY %d passed, %d failed".
    std::string summary() const;
    // Every entry as "<TAG> <entry>".
    void print_entries() const;
    // Entries, then `summary_line` (empty: summary()), then the run ends with 1 when any check
    // failed, else 0.
    void finish(GreyboxMain& main, const std::string& summary_line = "") const;

private:
    std::vector<std::string> _entries;
    int _failed = 0;
};
