#!/bin/sh
# The native test vehicle defines exactly one dynamic symbol, its entry point VSTPluginMain: the
# version script keeps everything else private, the allocator's global operator new and delete too.
set -eu
names=$(nm -D --defined-only "$1" | awk '{ print $3 }')
if [ "$names" != "VSTPluginMain" ]; then
  echo "exported besides or instead of VSTPluginMain:"
  echo "$names"
  exit 1
fi
