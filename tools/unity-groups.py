#!/usr/bin/env python3
"""Groups each test program's sources for the unity build of the tests.

The sources of one group are compiled as one translation unit, so the names a
file declares at its top level (in its anonymous namespace, as statics, as
macros) become visible to the files after it. A file joins a group only when
no other file of the group declares a name it declares, and no function it
declares is named anywhere in the others (nor theirs in it): no clash, and no
call that could quietly resolve to another file's helper. Files left alone are compiled on their own.

    tools/unity-groups.py        writes tests/unity_groups.cmake
    tools/unity-groups.py --check  fails when that file is not up to date
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "tests")
OUT = os.path.join(TESTS, "unity_groups.cmake")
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


def declared_names(path):
    """The names a file declares at column 0 (its top level) and its macros,
    and apart the functions among them."""
    names = set()
    functions = set()
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for line in lines:
        if not line or line[0].isspace():
            continue
        m = re.match(r"#\s*define\s+([A-Za-z_]\w*)", line)
        if m:
            names.add(m.group(1))
            continue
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
        m = re.match(r"[^(={;\[]*", line)
        head = m.group(0)
        idents = [i for i in IDENT.findall(head) if i not in KEYWORDS]
        if idents:
            is_function = line[len(head):].startswith("(")
            (functions if is_function else names).add(idents[-1])
            if not is_function:
                # Every name of a declaration of several ("a = 1, b = 2").
                names.update(re.findall(r"(\w+)\s*=(?!=)", line))
    return names, functions


def group_folder(folder):
    files = sorted(f for f in os.listdir(folder) if f.endswith("_test.cpp"))
    info = {}
    for name in files:
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        declared, functions = declared_names(path)
        usings = {n for n in declared if n.startswith("using namespace ")}
        info[name] = {
            "declared": (declared - usings) | functions,
            "functions": functions,
            "usings": usings,
            "tokens": set(IDENT.findall(strip_comments_and_strings(text))),
            "lines": text.count("\n"),
        }

    def fits(group, name):
        a = info[name]
        if sum(info[g]["lines"] for g in group) + a["lines"] > MAX_LINES:
            return False
        for g in group:
            b = info[g]
            # A using-directive changes what every later name means: only
            # files with the same ones share a unit.
            if a["usings"] != b["usings"]:
                return False
            # The same name declared twice does not compile; a function
            # could quietly join the overloads that another file calls.
            if any("::" not in n for n in a["declared"] & b["declared"]):
                return False
            short_a = {n.split("::")[-1]: n for n in a["declared"]}
            short_b = {n.split("::")[-1]: n for n in b["declared"]}
            if any(short_b.get(k, v) != v for k, v in short_a.items()):
                return False
            if a["functions"] & b["tokens"] or b["functions"] & a["tokens"]:
                return False
        return True

    groups = []
    for name in files:
        for group in groups:
            if len(group) < MAX_FILES and fits(group, name):
                group.append(name)
                break
        else:
            groups.append([name])
    return [g for g in groups if len(g) > 1]


def render():
    out = ["# Generated by tools/unity-groups.py: which test sources are compiled",
           "# together as one unit. Sources not named here are compiled alone.",
           "set(bravinox_unity_groups)"]
    for folder in sorted(os.listdir(TESTS)):
        path = os.path.join(TESTS, folder)
        if not os.path.isdir(path):
            continue
        for i, group in enumerate(group_folder(path)):
            tag = f"{folder}_{i}"
            out.append(f"list(APPEND bravinox_unity_groups {tag})")
            out.append(f"set(bravinox_unity_group_{tag}")
            out.extend(f"  {folder}/{name}" for name in group)
            out.append(")")
    return "\n".join(out) + "\n"


def main():
    text = render()
    if sys.argv[1:] == ["--check"]:
        with open(OUT, encoding="utf-8") as f:
            if f.read() != text:
                print("tests/unity_groups.cmake is out of date: run tools/unity-groups.py")
                return 1
        return 0
    with open(OUT, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
