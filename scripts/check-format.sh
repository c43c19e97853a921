#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted as the repository's .clang-format says; lists those
# that are not and exits non-zero. "clang-format -i FILE" formats one.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find Host PlugIns tests -name '*.cpp' -o -name '*.h' | sort)
fi

differ=()
for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    clang-format --dry-run -Werror --style=file "$file" >/dev/null 2>&1 || differ+=("$file")
done

if [ ${#differ[@]} -gt 0 ]; then
    printf '  %s\n' "${differ[@]}"
    echo "format: ${#differ[@]} of ${#files[@]} C++ files differ from .clang-format (clang-format -i <file> formats one)"
    exit 1
fi
echo "format: all ${#files[@]} C++ files as .clang-format says"
