#!/bin/sh
# The compiler launcher: runs the compile through ccache ("$@" is ccache, the compiler and its
# arguments). When the compile makes a precompiled header (-o ....gch), the header's checksum goes
# beside it (....gch.sum), which ccache hashes in place of the header itself (pch_external_checksum):
# every object compiled with a precompiled header would otherwise hash all of it, some 350 MB, which
# was most of a cache hit's time. The checksum is of the header as written, so it changes whenever
# the header does.
output=""
previous=""
for argument in "$@"; do
    [ "$previous" = "-o" ] && output=$argument
    previous=$argument
done

case $output in
    *.gch)
        rm -f -- "$output.sum"
        "$@" || exit $?
        sum=$(sha256sum < "$output") || exit 1
        printf '%s\n' "$sum" > "$output.sum.tmp" && mv -f -- "$output.sum.tmp" "$output.sum"
        ;;
    *)
        exec "$@"
        ;;
esac
