# shellcheck shell=bash
# Sourced by test.sh and the sanitizer scripts: how the sanitized programs report. Any report
# ends the program with status 86, which no program of ours uses, so a test that expects a
# failure status from the command line still notices a report; leaks are checked at exit; the
# one suppression file holds the third-party noise that no code of ours owns.
san_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-exitcode=86:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-exitcode=86:suppressions=$san_root/tests/sanitizer/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-exitcode=86:print_stacktrace=1:halt_on_error=1}
unset san_root
