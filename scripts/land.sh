#!/usr/bin/env bash
# Team workflow: from a work branch checked out in its own worktree, replay
# the branch on the newest main and fast-forward main to it. Run it only with
# a clean tree, after the branch builds and its tests pass on top of main.
set -euo pipefail
branch=$(git rev-parse --abbrev-ref HEAD)
[ "$branch" != main ] || { echo "land.sh: run from a work branch, not main" >&2; exit 2; }
git diff --quiet && git diff --cached --quiet || { echo "land.sh: commit first" >&2; exit 2; }
main_tree=$(git worktree list --porcelain | awk '/^worktree /{w=$2} /^branch refs\/heads\/main$/{print w}')
[ -n "$main_tree" ] || { echo "land.sh: no worktree has main checked out" >&2; exit 2; }
for attempt in 1 2 3 4 5; do
  git rebase main || { echo "land.sh: rebase stopped on a conflict: resolve, 'git rebase --continue', rebuild, retest, land again" >&2; exit 1; }
  if git -C "$main_tree" merge --ff-only -q "$branch"; then
    echo "land.sh: main is now $(git rev-parse --short HEAD)"
    exit 0
  fi
  sleep $((attempt * 2))
done
echo "land.sh: main kept moving; try again" >&2
exit 1
