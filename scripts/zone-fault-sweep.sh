#!/bin/sh
# The fault sweep of the zone flows with a failing command at every single
# step (the test command takes every fifth). Run after a native build.
set -e
cd "$(dirname "$0")/.."
TESSEL_SWEEP_STRIDE=1 exec build/native/zone/zone_fault_sweep_tests "$@"
