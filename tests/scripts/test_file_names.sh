#!/usr/bin/env bash
# Test files are named *_test.cpp, one naming for all of them, so that a test is found by its name;
# tests/support holds the shared pieces, and tests/identity/install the programs the verifier's
# install test builds against an installed copy: neither are tests.
set -uo pipefail
source=$2
cd "$source/tests" || exit 1
offenders=$(find . -name '*.cpp' ! -name '*_test.cpp' ! -path './support/*' ! -path './identity/install/*' | sort)
if [ -n "$offenders" ]; then
    echo "FAIL test files not named *_test.cpp (rename them with git mv):"
    echo "$offenders"
    exit 1
fi
echo "every test file is named *_test.cpp"
