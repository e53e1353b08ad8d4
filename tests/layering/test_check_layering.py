"""The layering check itself: it passes a tree that follows its table and
names every kind of fault it is there to find."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layering  # noqa: E402

DOC = """# architecture

| Folder | Holds | May use | Libraries |
|---|---|---|---|
| `lumen/low/` | the base | — | |
| `lumen/mid/` | the middle | `low` | |
| `lumen/top/` | the top | `mid`, `low` (remarks like `top` are not read) | |
| `lumen/io/` | files | `low` | |
| `lumen/lumen.hpp` | everything | all | |

| Layer | Holds | May use | Libraries |
|---|---|---|---|
| `io` | the reader | `low` | |
| `io/codecs/` | codecs | `io`, `low` | |
| `io/images/` | images | `io`, `io/codecs` | |
"""

TREE = {
    "lumen/low/a.hpp": "#pragma once\n",
    "lumen/low/a.cpp": '#include "lumen/low/a.hpp"\n#include <vector>\n',
    "lumen/mid/b.hpp": '#pragma once\n#include "lumen/low/a.hpp"\n',
    "lumen/top/c.hpp": '#pragma once\n#include "lumen/mid/b.hpp"\n#include <lumen/low/a.hpp>\n',
    "lumen/top/detail/d.hpp": '#pragma once\n#include "../c.hpp"\n',
    "lumen/io/detail/reader.hpp": "#pragma once\n",
    "lumen/io/codecs/png.cpp": '#include "lumen/io/detail/reader.hpp"\n',
    "lumen/io/images/files.hpp": "#pragma once\n",
    "lumen/io/images/files.cpp": '#include "lumen/io/codecs/png.cpp"\n#include "lumen/io/images/files.hpp"\n',
    "lumen/lumen.hpp": "".join('#include "%s"\n' % h for h in
                               ("lumen/low/a.hpp", "lumen/mid/b.hpp", "lumen/top/c.hpp", "lumen/io/images/files.hpp")),
}


def run(changes=None, doc=DOC):
    """Problems the check finds in TREE with `changes` applied (None as a value deletes a file)."""
    files = dict(TREE)
    for k, v in (changes or {}).items():
        if v is None:
            files.pop(k, None)
        else:
            files[k] = v
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "docs", "architecture.md"), "w", encoding="utf-8") as f:
            f.write(doc)
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return check_layering.check(root)


class LayeringCheck(unittest.TestCase):
    def test_a_tree_that_follows_its_table_passes(self):
        self.assertEqual(run(), [])

    def test_each_fault_is_named(self):
        cases = [
            # (what, changes, document or None, text every problem list must hold)
            ("an include the table does not allow", {"lumen/low/a.cpp": '#include "lumen/mid/b.hpp"\n'}, None,
             "lumen/low/a.cpp:1: lumen/low/ includes lumen/mid/b.hpp"),
            ("an include in angle brackets", {"lumen/mid/e.cpp": "#include <lumen/top/c.hpp>\n"}, None,
             "lumen/mid/e.cpp:1: lumen/mid/ includes lumen/top/c.hpp"),
            ("a relative include into another folder", {"lumen/low/f.cpp": '#include "../mid/b.hpp"\n'}, None,
             "lumen/low/f.cpp:1: lumen/low/ includes lumen/mid/b.hpp"),
            ("an include between io layers the table does not allow",
             {"lumen/io/codecs/g.cpp": '#include "lumen/io/images/files.hpp"\n'}, None,
             "lumen/io/codecs/g.cpp:1: lumen/io/codecs/ includes lumen/io/images/files.hpp"),
            ("a lumen header that does not exist", {"lumen/top/h.cpp": '#include "lumen/low/gone.hpp"\n'}, None,
             "includes lumen/low/gone.hpp, which does not exist"),
            ("a public header missing from the umbrella", {"lumen/mid/new.hpp": "#pragma once\n"}, None,
             "lumen/mid/new.hpp: a public header that lumen/lumen.hpp does not include"),
            ("a folder the table does not know", {"lumen/extra/x.cpp": "\n"}, None,
             "folder lumen/extra/ is not in the table"),
            ("a cycle in the table", {}, DOC.replace("| `lumen/low/` | the base | — |", "| `lumen/low/` | the base | `top` |"),
             "the subsystem table has a cycle"),
            ("a use of a folder no table lists", {}, DOC.replace("| `io/codecs/` | codecs | `io`, `low` |",
                                                                 "| `io/codecs/` | codecs | `io`, `nowhere` |"),
             "may use nowhere, which no table lists"),
            ("a table that is missing", {}, DOC.split("| Layer |")[0], "no table with the header"),
        ]
        for what, changes, doc, expected in cases:
            with self.subTest(what):
                problems = run(changes, doc if doc is not None else DOC)
                self.assertTrue(any(expected in p for p in problems), problems)

    def test_a_cycle_through_includes_is_named_even_when_the_table_allows_each_edge(self):
        # Both edges allowed by a table that itself has a cycle: the includes' cycle is reported too.
        doc = DOC.replace("| `lumen/low/` | the base | — |", "| `lumen/low/` | the base | `mid` |")
        problems = run({"lumen/low/a.cpp": '#include "lumen/mid/b.hpp"\n'}, doc)
        self.assertTrue(any("the includes between subsystems form a cycle: low -> mid -> low" in p
                            for p in problems), problems)

    def test_main_returns_the_verdict(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "docs", "architecture.md"), "w", encoding="utf-8") as f:
                f.write("no tables\n")
            self.assertEqual(check_layering.main(["check", root]), 1)


if __name__ == "__main__":
    unittest.main()
