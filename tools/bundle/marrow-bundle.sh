#!/bin/sh
# marrow-bundle GAME OUT.tar.gz [--pack]
# Makes an archive that a player unpacks anywhere on a Linux machine and starts with the one
# executable launcher at its top: the engine and every library it needs except those of
# system-libraries.txt (C runtime, GL, X11/Wayland, sound servers), the engine's content, the
# game (with --pack its scripts go into marrow/info.pak), a .desktop file and an icon
# (GAME/icon.png, else the engine's).
set -eu

usage() {
    echo "usage: marrow-bundle GAME OUT.tar.gz [--pack]" >&2
    exit 2
}
[ $# -ge 2 ] && [ $# -le 3 ] || usage
game=$1
out=$2
pack=no
if [ $# -eq 3 ]; then
    [ "$3" = "--pack" ] || usage
    pack=yes
fi
if [ ! -f "$game/marrow/main.lua" ] && [ ! -f "$game/marrow/info.pak" ]; then
    echo "marrow-bundle: $game is not a game folder (no marrow/main.lua or marrow/info.pak)" >&2
    exit 1
fi
case "$out" in
*.tar.gz) ;;
*) echo "marrow-bundle: the archive's name must end in .tar.gz" >&2; exit 2 ;;
esac

# The engine and its content: installed (bin/ and share/marrow/content/) or in a build tree
# (build/tools/ beside build/src/app/ and build/content/).
here=$(dirname "$(readlink -f "$0")")
engine=${MARROW:-}
for candidate in "$here/marrow" "$here/../src/app/marrow"; do
    [ -n "$engine" ] && break
    [ -x "$candidate" ] && engine=$(readlink -f "$candidate")
done
content=
for candidate in "$here/../share/marrow/content" "$here/../content"; do
    [ -z "$content" ] && [ -f "$candidate/guiskin.spr" ] && content=$(readlink -f "$candidate")
done
if [ -z "$engine" ] || [ -z "$content" ]; then
    echo "marrow-bundle: the engine (marrow) or its content was not found beside $0" >&2
    exit 1
fi
system=$content/bundle/system-libraries.txt
[ -f "$system" ] || { echo "marrow-bundle: $system is missing" >&2; exit 1; }

# The name: the game folder's, in characters safe for a file and a launcher.
name=$(basename "$(readlink -f "$game")" | tr -c 'A-Za-z0-9._\n-' '_')
[ -n "$name" ] || name=game

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
top=$work/$name
mkdir -p "$top/engine/lib" "$top/engine/content" "$top/game"

cp "$engine" "$top/engine/marrow"
cp "$content/guiskin.spr" "$top/engine/content/"
# Every library the engine loads, resolved here, except the system's.
grep -Ev '^(#|$)' "$system" > "$work/patterns"
ldd "$engine" | awk '/=> \// { print $1, $3 }' | while read -r soname path; do
    if ! printf '%s\n' "$soname" | grep -Eq -f "$work/patterns"; then
        cp -L "$path" "$top/engine/lib/$soname"
    fi
done

# The game folder as it is.
cp -R "$game/." "$top/game/"
if [ "$pack" = yes ] && [ -f "$top/game/marrow/main.lua" ]; then
    (cd "$top/game/marrow" && find . -name '*.lua' | sed 's|^\./||' | zip -q -X info.pak -@ &&
        find . -name '*.lua' -delete)
fi

cat > "$top/$name" <<LAUNCHER
#!/bin/sh
# Starts $name with the engine and libraries of this folder; words go to the game's scripts.
here=\$(dirname "\$(readlink -f "\$0")")
LD_LIBRARY_PATH="\$here/engine/lib\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}" exec "\$here/engine/marrow" "\$here/game" "\$@"
LAUNCHER
chmod 755 "$top/$name" "$top/engine/marrow"

if [ -f "$game/icon.png" ]; then
    cp "$game/icon.png" "$top/$name.png"
else
    cp "$content/bundle/icon.png" "$top/$name.png"
fi
# %k is where the .desktop file lies: the launcher beside it starts wherever it was unpacked.
cat > "$top/$name.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=$name
Comment=A game made with Marrow
Exec=sh -c 'exec "\$(dirname "\$1")/$name"' sh %k
Icon=$name
Terminal=false
Categories=Game;
DESKTOP

mkdir -p "$(dirname "$out")"
tar -C "$work" -czf "$out" "$name"
echo "$out: $name with $(ls "$top/engine/lib" | wc -l) libraries; unpack it and run $name/$name"
