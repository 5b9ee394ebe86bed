# Helpers for the scripts that compare murvo's pages; sourced, not run.

# fix_stamp [FILE]: the page with its timestamp line made that of the golden
# pages, so that pages of any minute compare. Only a stamp of the right form
# is replaced.
fix_stamp() {
  sed -E 's/^(     Last updated )[A-Z][a-z]{2} [0-3][0-9]\.[01][0-9]\.[0-9]{4}, [0-2][0-9]:[0-5][0-9]\.\r$/\1Mon 05.09.1994, 14:07.\r/' "$@"
}

# visible [FILE]: CR and ESC made visible, for showing a difference.
visible() { sed -e 's/\r/\\r/g' -e 's/\x1b/\\033/g' "$@"; }
