return { count = 3 }
