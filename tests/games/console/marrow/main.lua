-- Two console lines; the game has no font of its own, so the console uses the built-in one.
print("older line")
print("NEWEST LINE")
