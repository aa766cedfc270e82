#!/usr/bin/env python3
"""Groups each test program's sources for the unity build of the tests.

The sources of one group are compiled as one translation unit, so the names a
file declares at its top level (in its anonymous namespace, as statics, as
macros) become visible to the files after it. A file joins a group only when
no other file of the group declares a name it declares, and no function it
declares is named anywhere in the others (nor theirs in it), nor any macro it
defines: no clash, and no call or name that could quietly resolve to another
file's helper or macro. One-line function templates and operators count as the
functions they declare. Files left alone are compiled on their own.

    tools/unity-groups.py          writes tests/unity_groups.cmake
    tools/unity-groups.py --check  fails when a group of that file mixes two
                                   files' names, or the file is not up to date
    --tests DIR                    another tests folder (DIR/unity_groups.cmake)
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "tests")
MAX_FILES = 8
MAX_LINES = 4000

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
SKIP = ("}", "#include", "#pragma", "//", "/*", "*", "TEST", "INSTANTIATE_TEST",
        "TYPED_TEST", "REGISTER_TYPED", "template", "namespace {", "extern \"C\"")
KEYWORDS = {"const", "constexpr", "static", "inline", "struct", "class", "enum",
            "union", "using", "auto", "void", "int", "bool", "char", "unsigned",
            "signed", "long", "short", "double", "float", "std", "operator",
            "typename", "final", "override", "noexcept", "namespace", "extern",
            "thread_local", "volatile", "mutable", "constinit", "consteval"}


def strip_comments_and_strings(text):
    text = re.sub(r'R"(\w*)\((.|\n)*?\)\1"', '""', text)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*(.|\n)*?\*/", "", text)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\\n])'", "''", text)
    return text


# Attributes and specifiers before a declaration that name nothing it declares.
ATTRIBUTES = re.compile(r"\s*(\[\[[^\]]*\]\]|__attribute__\s*\(\(.*?\)\)|alignas\s*\([^)]*\))\s*")
# An operator's name, as in "bool operator==(" or "std::ostream& operator<<(".
OPERATOR = re.compile(r"\boperator\s*(\(\)|\[\]|new\s*\[\]|delete\s*\[\]|new|delete|[^\s\w(]+)\s*\(")


def template_body(line):
    """What follows a template head on its line ("template <typename T> T twice(T v)"
    gives "T twice(T v)"), or "" when the head is all the line holds."""
    at = line.index("<") if "<" in line else len(line)
    depth = 0
    for i in range(at, len(line)):
        if line[i] == "<":
            depth += 1
        elif line[i] == ">":
            depth -= 1
            if depth == 0:
                return line[i + 1:].strip()
    return ""


def top_level_lines(path):
    """The lines of a file that start at column 0, one-line template heads taken off."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for line in lines:
        if not line or line[0].isspace():
            continue
        if re.match(r"template\s*<", line):
            line = template_body(line)
            if not line or line[0].isspace():
                continue
        line = re.sub(r"\s*//.*", "", line)  # a comment after the declaration
        yield ATTRIBUTES.sub("", line, count=1) if ATTRIBUTES.match(line) else line


def declared_names(path):
    """The names a file declares at column 0 (its top level), apart the
    functions among them, and apart its macros."""
    names = set()
    functions = set()
    macros = set()
    for line in top_level_lines(path):
        m = re.match(r"#\s*define\s+([A-Za-z_]\w*)", line)
        if m:
            macros.add(m.group(1))
            continue
        if line.startswith("#"):
            continue  # #if, #endif, #undef ...: no name of the file
        if line.startswith(SKIP) or re.match(r"(public|protected|private)\s*:", line):
            continue
        m = re.match(r"namespace\s+(\w+)\s*=", line)
        if m:
            names.add(m.group(1))
            continue
        m = re.match(r"using\s+namespace\s+([\w:]+)", line)
        if m:
            # Brings every name of that namespace into the group.
            names.add("using namespace " + m.group(1))
            continue
        m = re.match(r"using\s+([\w:]+)\s*=", line)
        if m:
            names.add(m.group(1))
            continue
        m = re.match(r"using\s+([\w:]+)\s*;", line)
        if m:
            # The same using-declaration in two files is no clash.
            names.add(m.group(1))
            continue
        m = re.match(r"(?:\w+\s+)*(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)", line)
        if m:
            names.add(m.group(1))
            continue
        m = OPERATOR.search(line)
        if m and "=" not in line[:m.start()]:
            # An operator joins the overloads of its name, as a function does.
            symbol = re.sub(r"\s+", "", m.group(1))
            functions.add("operator" + (" " if symbol[0].isalpha() else "") + symbol)
            continue
        m = re.match(r"[^(={;\[]*", line)
        head = m.group(0)
        idents = [i for i in IDENT.findall(head) if i not in KEYWORDS]
        if idents:
            is_function = line[len(head):].startswith("(")
            (functions if is_function else names).add(idents[-1])
            if not is_function:
                # Every name of a declaration of several ("a = 1, b = 2").
                names.update(re.findall(r"\b([A-Za-z_]\w*)\s*=(?!=)", line))
    return names, functions, macros


def file_info(path):
    """What grouping needs of one test source."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    declared, functions, macros = declared_names(path)
    usings = {n for n in declared if n.startswith("using namespace ")}
    return {
        "declared": (declared - usings) | functions | macros,
        "functions": functions,
        "macros": macros,
        "usings": usings,
        "tokens": set(IDENT.findall(strip_comments_and_strings(text))),
        "lines": text.count("\n"),
    }


def clashes(a, b):
    """The names by which two files would meet in one unit (empty: they may share one)."""
    found = set()
    # A using-directive changes what every later name means: only files with
    # the same ones share a unit.
    found |= a["usings"] ^ b["usings"]
    # The same name declared twice does not compile; a function could quietly
    # join the overloads that another file calls.
    found |= {n for n in a["declared"] & b["declared"] if "::" not in n}
    short_b = {n.split("::")[-1]: n for n in b["declared"]}
    found |= {n for n in a["declared"] if short_b.get(n.split("::")[-1], n) != n}
    found |= a["functions"] & b["tokens"] | b["functions"] & a["tokens"]
    # A macro rewrites every later use of its name, a local one too.
    found |= a["macros"] & b["tokens"] | b["macros"] & a["tokens"]
    return found


def folder_info(folder):
    files = sorted(f for f in os.listdir(folder) if f.endswith("_test.cpp"))
    return {name: file_info(os.path.join(folder, name)) for name in files}


def group_folder(folder):
    info = folder_info(folder)

    def fits(group, name):
        if sum(info[g]["lines"] for g in group) + info[name]["lines"] > MAX_LINES:
            return False
        return not any(clashes(info[name], info[g]) for g in group)

    groups = []
    for name in sorted(info):
        for group in groups:
            if len(group) < MAX_FILES and fits(group, name):
                group.append(name)
                break
        else:
            groups.append([name])
    return [g for g in groups if len(g) > 1]


def render(tests):
    out = ["# Generated by tools/unity-groups.py: which test sources are compiled",
           "# together as one unit. Sources not named here are compiled alone.",
           "set(bravinox_unity_groups)"]
    for folder in sorted(os.listdir(tests)):
        path = os.path.join(tests, folder)
        if not os.path.isdir(path):
            continue
        for i, group in enumerate(group_folder(path)):
            tag = f"{folder}_{i}"
            out.append(f"list(APPEND bravinox_unity_groups {tag})")
            out.append(f"set(bravinox_unity_group_{tag}")
            out.extend(f"  {folder}/{name}" for name in group)
            out.append(")")
    return "\n".join(out) + "\n"


def listed_groups(text):
    """The groups a unity_groups.cmake lists: {tag: [folder/name, ...]}."""
    groups = {}
    for tag, body in re.findall(r"set\(bravinox_unity_group_(\w+)\n(.*?)\)", text, re.S):
        groups[tag] = body.split()
    return groups


def mixed_groups(tests, text):
    """A line for every pair of files of a listed group whose names meet."""
    problems = []
    for tag, sources in listed_groups(text).items():
        infos = {}
        for source in sources:
            path = os.path.join(tests, source)
            if not os.path.exists(path):
                problems.append(f"group {tag}: {source} does not exist")
                continue
            infos[source] = file_info(path)
        names = sorted(infos)
        for i, first in enumerate(names):
            for second in names[i + 1:]:
                met = clashes(infos[first], infos[second])
                if met:
                    problems.append(f"group {tag} mixes {first} and {second}: {', '.join(sorted(met))}")
    return problems


def check(tests):
    """0 when the list names no group that mixes two files' names and is up to date."""
    out = os.path.join(tests, "unity_groups.cmake")
    with open(out, encoding="utf-8") as f:
        text = f.read()
    problems = mixed_groups(tests, text)
    for line in problems:
        print(f"unity_groups.cmake: {line}")
    if text != render(tests):
        print("unity_groups.cmake is out of date: run tools/unity-groups.py")
        return 1
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true",
                        help="fail when a listed group mixes two files' names or the list is not up to date")
    parser.add_argument("--tests", default=TESTS, help="the tests folder (default: the checkout's)")
    args = parser.parse_args()
    if args.check:
        return check(args.tests)
    with open(os.path.join(args.tests, "unity_groups.cmake"), "w", encoding="utf-8") as f:
        f.write(render(args.tests))
    return 0


if __name__ == "__main__":
    sys.exit(main())
