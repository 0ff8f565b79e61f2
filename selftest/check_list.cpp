/*
 * Keeps each result as finished text and counts only the failures. The passes are worked out as
 * entries minus failures, so both forms of add must store exactly one entry per check.
 */
#include "selftest/check_list.h"

#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "selftest/self_test.h"

bool CheckList::add(const std::string& name, bool ok, const std::string& detail) {
    _entries.push_back(SelfTest::entry(ok, name, detail));
    if (!ok) ++_failed;
    return ok;
}

bool CheckList::add(const std::string& name, bool ok) {
    _entries.push_back(std::string(ok ? "PASS " : "FAIL ") + name);
    if (!ok) ++_failed;
    return ok;
}

std::string CheckList::summary() const { return SelfTest::summary(tag, passed(), failed()); }

void CheckList::print_entries() const {
    for (const std::string& e : _entries) SelfTest::print(SelfTest::line(tag, e));
}

void CheckList::finish(GreyboxMain& main, const std::string& summary_line) const {
    print_entries();
    SelfTest::print(summary_line.empty() ? summary() : summary_line);
    // Without a scene tree the results are still printed, but no exit code is set.
    if (eng::SceneTree* tree = main.get_tree()) tree->quit(_failed > 0 ? 1 : 0);
}
