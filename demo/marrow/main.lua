-- Marrow demo game.
print("Marrow demo starting")
