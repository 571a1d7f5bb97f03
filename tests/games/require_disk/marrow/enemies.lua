loadsOfEnemies = (loadsOfEnemies or 0) + 1
return { count = 3, loads = loadsOfEnemies }
