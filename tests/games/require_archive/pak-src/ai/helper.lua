return "ai helper"
